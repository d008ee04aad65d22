#pragma once

#include <cstddef>
#include <cstdint>

/// The two callbacks of libvlc's in-memory input ("imem"). Their data is the QObject
/// that hands out the frames (see ImemFrameSource); its "getFrame" and "releaseFrame"
/// slots are called directly on the player's input thread: as virtual functions for
/// an ImemFrameSource, by name for any other object.
class ImemPlayer
{
public:
    /// The frame source's answer; -1 (end of input) when it cannot be called.
    static int ImemGetCallback(void* data, const char* cookie, int64_t* dts, int64_t* pts,
                               unsigned* flags, size_t* bufferSize, void** buffer);
    /// libvlc declares this callback without a result; the frame source's is dropped.
    static void ImemReleaseCallback(void* data, const char* cookie, size_t bufferSize,
                                    void* buffer);
};
