#pragma once

#include <vector>

#include "basic_vmem_wrapper.h"

namespace vlc {

/// A video output delivering single-buffered RV32 pictures of a requested size.
class vmem : public basic_vmem_wrapper
{
public:
    vmem(unsigned width, unsigned height);
    ~vmem() override;

    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }

protected:
    /// Called on the video output thread with one whole picture, width * 4 bytes a line.
    virtual void on_frame_ready(const std::vector<char>& frame) = 0;
    virtual void on_frame_cleaned() = 0;

    unsigned video_format_cb(char* chroma, unsigned* width, unsigned* height,
                             unsigned* pitches, unsigned* lines) override;
    void video_cleanup_cb() override;
    void* video_lock_cb(void** planes) override;
    void video_unlock_cb(void* picture, void* const* planes) override;
    void video_display_cb(void* picture) override;

private:
    unsigned m_width;
    unsigned m_height;
    std::vector<char> m_frame;
};

} // namespace vlc
