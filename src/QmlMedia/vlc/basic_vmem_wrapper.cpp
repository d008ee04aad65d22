/*
 * Connects libvlc's video callbacks to the virtual methods of an object. open() registers static
 * proxies with this as their opaque pointer, and each proxy casts that pointer back and calls the
 * matching override. close() swaps in inert callbacks, stops the player and then drops the
 * reference taken by open().
 */
#include "basic_vmem_wrapper.h"

#include "basic_player.h"

namespace vlc {

namespace {

// Installed on detaching, so that a video output created later gets no picture.
void* null_lock(void*, void** planes)
{
    planes[0] = planes[1] = planes[2] = nullptr;
    return nullptr;
}

unsigned refuse_format(void**, char*, unsigned*, unsigned*, unsigned*, unsigned*)
{
    return 0;
}

} // namespace

basic_vmem_wrapper::~basic_vmem_wrapper()
{
    close();
}

bool basic_vmem_wrapper::open(basic_player* player)
{
    // Already attached to this media player: the callbacks stay and playback is not stopped, as
    // close() would do.
    if (player && m_player && m_player == player->get_mp())
        return true;
    close();
    if (!player || !player->get_mp())
        return false;
    m_player = player->get_mp();
    // Our own reference keeps the media player valid for close(), even if the basic_player has
    // released it by then.
    libvlc_media_player_retain(m_player);
    libvlc_video_set_callbacks(m_player, &video_lock_proxy, &video_unlock_proxy,
                               &video_display_proxy, this);
    libvlc_video_set_format_callbacks(m_player, &video_format_proxy, &video_cleanup_proxy);
    return true;
}

void basic_vmem_wrapper::close()
{
    if (!m_player)
        return;
    // Replaced before the stop, so a video output started afterwards does not call into this
    // object.
    libvlc_video_set_callbacks(m_player, &null_lock, nullptr, nullptr, nullptr);
    libvlc_video_set_format_callbacks(m_player, &refuse_format, nullptr);
    // Stopping ends the running video output, the only user of the old callbacks.
    libvlc_media_player_stop(m_player);
    // Comes last, because it may destroy the media player that the calls above still use.
    libvlc_media_player_release(m_player);
    m_player = nullptr;
}

unsigned basic_vmem_wrapper::video_format_cb(char*, unsigned*, unsigned*, unsigned*, unsigned*)
{
    return 0;
}

void basic_vmem_wrapper::video_cleanup_cb()
{
}

void* basic_vmem_wrapper::video_lock_cb(void** planes)
{
    planes[0] = planes[1] = planes[2] = nullptr;
    return nullptr;
}

void basic_vmem_wrapper::video_unlock_cb(void*, void* const*)
{
}

void basic_vmem_wrapper::video_display_cb(void*)
{
}

unsigned basic_vmem_wrapper::video_format_proxy(void** opaque, char* chroma, unsigned* width,
                                                unsigned* height, unsigned* pitches, unsigned* lines)
{
    // The format callback gets the address of the opaque pointer, hence the extra dereference; the
    // other proxies get the pointer itself.
    return static_cast<basic_vmem_wrapper*>(*opaque)->video_format_cb(chroma, width, height,
                                                                      pitches, lines);
}

void basic_vmem_wrapper::video_cleanup_proxy(void* opaque)
{
    static_cast<basic_vmem_wrapper*>(opaque)->video_cleanup_cb();
}

void* basic_vmem_wrapper::video_lock_proxy(void* opaque, void** planes)
{
    return static_cast<basic_vmem_wrapper*>(opaque)->video_lock_cb(planes);
}

void basic_vmem_wrapper::video_unlock_proxy(void* opaque, void* picture, void* const* planes)
{
    static_cast<basic_vmem_wrapper*>(opaque)->video_unlock_cb(picture, planes);
}

void basic_vmem_wrapper::video_display_proxy(void* opaque, void* picture)
{
    static_cast<basic_vmem_wrapper*>(opaque)->video_display_cb(picture);
}

} // namespace vlc
