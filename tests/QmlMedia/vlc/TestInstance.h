/*
 * Builds a libvlc instance from fixed arguments followed by the caller's own, and releases it on
 * destruction.
 */
#pragma once

#include <vector>

#include <vlc/vlc.h>

/// A libvlc instance that needs neither a display nor a sound card.
class TestInstance
{
public:
    explicit TestInstance(std::vector<const char*> extra = {})
    {
        std::vector<const char*> args = {"--quiet", "--no-video-title-show", "--vout=dummy",
                                         "--aout=adummy", "--no-stats"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Stays null if libvlc cannot start, so callers should check get().
        m_instance = libvlc_new(int(args.size()), args.data());
    }
    ~TestInstance()
    {
        if (m_instance)
            libvlc_release(m_instance);
    }
    // A copy would release the same instance twice.
    TestInstance(const TestInstance&) = delete;
    TestInstance& operator=(const TestInstance&) = delete;

    libvlc_instance_t* get() const { return m_instance; }

private:
    libvlc_instance_t* m_instance = nullptr;
};
