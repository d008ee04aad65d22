#pragma once

#include <vlc/vlc.h>

namespace vlc {

/// Listener of a player's libvlc events; called on libvlc's threads.
class media_player_events_callback
{
public:
    virtual ~media_player_events_callback() = default;
    virtual void media_player_event(const libvlc_event_t* event) = 0;
};

} // namespace vlc
