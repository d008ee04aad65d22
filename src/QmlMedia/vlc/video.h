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
    /// Also runs the adjust filter while any of its values is away from neutral, and
    /// only then: at neutral it would copy every picture for nothing.
    void set_ajust_filter_var(libvlc_video_adjust_option_t option, float value);
    /// Whether the adjust filter may run at all (true by default).
    void allow_adjust_filter(bool allowed);
    /// Switches the adjust filter of the current video output on or off as its values
    /// ask; false when there is no video output to tell (libvlc keeps the switch per
    /// video output, so a new one must be told again).
    bool apply_adjust_filter();
    /// For a new video output, which starts without the filter: switches it on when
    /// its values ask for it; false when that is wanted but there is no video output.
    bool start_adjust_filter_if_wanted();

    unsigned track_count() const;
    int get_track() const;
    void set_track(unsigned index);

private:
    bool adjust_filter_wanted() const;

    basic_player* m_player;
    bool m_adjust_allowed = true;
};

} // namespace vlc
