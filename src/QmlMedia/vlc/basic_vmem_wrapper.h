#pragma once

#include <vlc/vlc.h>

namespace vlc {

class basic_player;

/// Base of a video output fed by libvlc's video callbacks, which run on libvlc's video
/// output thread. The wrapper holds its own reference on the media player it is
/// attached to.
///
/// A derived class calls close() in its own destructor: the video output thread may be
/// calling the overrides until close() has stopped the media player. The base
/// implementations are harmless (no format, no picture).
class basic_vmem_wrapper
{
public:
    basic_vmem_wrapper() = default;
    basic_vmem_wrapper(const basic_vmem_wrapper&) = delete;
    basic_vmem_wrapper& operator=(const basic_vmem_wrapper&) = delete;
    virtual ~basic_vmem_wrapper();

    bool open(basic_player* player);
    void close();
    bool is_open() const { return m_player != nullptr; }
    libvlc_media_player_t* get_mp() const { return m_player; }

protected:
    /// Answers the number of picture buffers, 0 to refuse the format.
    virtual unsigned video_format_cb(char* chroma, unsigned* width, unsigned* height,
                                     unsigned* pitches, unsigned* lines);
    virtual void video_cleanup_cb();
    virtual void* video_lock_cb(void** planes);
    virtual void video_unlock_cb(void* picture, void* const* planes);
    virtual void video_display_cb(void* picture);

private:
    static unsigned video_format_proxy(void** opaque, char* chroma, unsigned* width,
                                       unsigned* height, unsigned* pitches, unsigned* lines);
    static void video_cleanup_proxy(void* opaque);
    static void* video_lock_proxy(void* opaque, void** planes);
    static void video_unlock_proxy(void* opaque, void* picture, void* const* planes);
    static void video_display_proxy(void* opaque, void* picture);

    libvlc_media_player_t* m_player = nullptr;
};

} // namespace vlc
