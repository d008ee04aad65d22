#pragma once

#include <cstdint>

#include <vlc/vlc.h>

namespace vlc {

class basic_player;

class subtitles
{
public:
    explicit subtitles(basic_player& player);

    unsigned track_count() const;
    int get_track() const;
    void set_track(unsigned index);

    /// Milliseconds (libvlc counts microseconds).
    int64_t get_delay() const;
    void set_delay(int64_t ms);

    /// Adds a subtitle file (UTF-8 path) to the running input.
    bool load(const char* path);

private:
    basic_player* m_player;
};

} // namespace vlc
