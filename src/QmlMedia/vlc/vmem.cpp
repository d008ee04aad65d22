/*
 * Receives decoded pictures in one memory buffer: the format callback sizes it, lock hands out its
 * address, display passes it to on_frame_ready() and cleanup empties it. The same buffer serves
 * every picture, so a subclass that keeps one must copy it.
 */
#include "vmem.h"

#include <cstring>

namespace vlc {

vmem::vmem(unsigned width, unsigned height)
    : m_width(width)
    , m_height(height)
{
}

vmem::~vmem()
{
    close();
}

unsigned vmem::video_format_cb(char* chroma, unsigned* width, unsigned* height,
                               unsigned* pitches, unsigned* lines)
{
    // Returning 0 tells libvlc that no picture buffer could be set up.
    if (m_width == 0 || m_height == 0)
        return 0;
    std::memcpy(chroma, "RV32", 4);
    *width = m_width;
    *height = m_height;
    // RV32 takes 4 bytes a pixel: a width of 640 gives lines of 2560 bytes.
    pitches[0] = m_width * 4;
    lines[0] = m_height;
    m_frame.assign(size_t(pitches[0]) * lines[0], 0);
    return 1;
}

void vmem::video_cleanup_cb()
{
    on_frame_cleaned();
    m_frame.clear();
}

void* vmem::video_lock_cb(void** planes)
{
    planes[0] = m_frame.data();
    return nullptr;
}

void vmem::video_unlock_cb(void*, void* const*)
{
}

void vmem::video_display_cb(void*)
{
    on_frame_ready(m_frame);
}

} // namespace vlc
