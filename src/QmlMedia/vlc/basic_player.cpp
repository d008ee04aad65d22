/*
 * Owns one libvlc media player and forwards playback calls to it, skipping them while there is
 * none. open() creates the player and close() releases it; the instance is remembered beside it,
 * without a reference of its own.
 */
#include "basic_player.h"

#include <utility>

namespace vlc {

basic_player::~basic_player()
{
    close();
}

bool basic_player::open(libvlc_instance_t* instance)
{
    if (!instance)
        return false;
    // Releases the previous player first, so a failed open leaves this object closed rather than
    // on the old player.
    close();
    m_player = libvlc_media_player_new(instance);
    // Keeps both pointers set or both null.
    m_instance = m_player ? instance : nullptr;
    return m_player != nullptr;
}

void basic_player::close()
{
    if (m_player)
        libvlc_media_player_release(m_player);
    m_player = nullptr;
    m_instance = nullptr;
}

libvlc_state_t basic_player::get_state() const
{
    return m_player ? libvlc_media_player_get_state(m_player) : libvlc_NothingSpecial;
}

void basic_player::play()
{
    if (m_player)
        libvlc_media_player_play(m_player);
}

void basic_player::pause()
{
    // Passing 1 pauses even if already paused, unlike togglePause().
    if (m_player)
        libvlc_media_player_set_pause(m_player, 1);
}

void basic_player::togglePause()
{
    if (m_player)
        libvlc_media_player_pause(m_player);
}

void basic_player::stop()
{
    if (m_player)
        libvlc_media_player_stop(m_player);
}

void basic_player::nextFrame()
{
    if (m_player)
        libvlc_media_player_next_frame(m_player);
}

media basic_player::current_media() const
{
    // libvlc_media_player_get_media() already hands out a reference.
    return m_player ? media(libvlc_media_player_get_media(m_player), false) : media();
}

void basic_player::set_media(const media& m)
{
    if (m_player)
        libvlc_media_player_set_media(m_player, m.get_md());
}

void basic_player::swap(basic_player& other)
{
    // Exchanges ownership of the pointers, so no reference count changes.
    std::swap(m_instance, other.m_instance);
    std::swap(m_player, other.m_player);
}

} // namespace vlc
