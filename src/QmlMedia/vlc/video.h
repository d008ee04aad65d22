#pragma once

#include <vlc/vlc.h>

namespace vlc {

class basic_player;

class video
{
public:
    explicit video(basic_player& player);

    bool has_vout() const;

    float get_ajust_filter_var(libvlc_video_adjust_option_t option, float default_value) const;
    void set_ajust_filter_var(libvlc_video_adjust_option_t option, float value);

    unsigned track_count() const;
    int get_track() const;
    void set_track(unsigned index);

private:
    basic_player* m_player;
};

} // namespace vlc
