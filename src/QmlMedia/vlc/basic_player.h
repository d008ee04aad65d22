#pragma once

#include <vlc/vlc.h>

#include "media.h"

namespace vlc {

/// A libvlc media player on an instance; closed while the media player is null.
/// Every operation on a closed player does nothing and answers a neutral value.
class basic_player
{
public:
    basic_player() = default;
    basic_player(const basic_player&) = delete;
    basic_player& operator=(const basic_player&) = delete;
    ~basic_player();

    bool open(libvlc_instance_t* instance);
    void close();
    bool is_open() const { return m_player != nullptr; }

    libvlc_state_t get_state() const;
    void play();
    void pause();
    void togglePause();
    void stop();
    void nextFrame();

    media current_media() const;
    void set_media(const media& m);

    void swap(basic_player& other);

    libvlc_instance_t* get_instance() const { return m_instance; }
    libvlc_media_player_t* get_mp() const { return m_player; }

private:
    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_player_t* m_player = nullptr;
};

} // namespace vlc
