#pragma once

#include "ParseFrameType.h"

#include <QtGlobal>

class NvrGenericFrame;
class QIODevice;

/// Finds and decodes the next record of a recording's record stream. Record ids are
/// searched in 1 KiB windows; there is no index and no framing between records.
class NvrRecordScanner
{
public:
    static constexpr qint64 StreamStart = 65536;
    static constexpr int WindowSize = 1024;

    /// The next accepted record from the device's current position (a new
    /// NvrVideoFrame or NvrAudioFrame, owned by the caller) with the device left
    /// 4 bytes before its end, or null: the end of the stream for every caller.
    /// channel -1 accepts any video channel; keyOnly accepts only key video frames;
    /// maxDepth -1 scans without a limit, otherwise at most maxDepth - depth records
    /// are passed over before the scan gives up. Audio records ignore channel and keyOnly.
    /// *readFailed tells a device that failed (a read of -1, a refused seek inside the
    /// device) from the end of the stream.
    static NvrGenericFrame* nextFrame(QIODevice* device, ParseFrameTypes flags, bool keyOnly,
                                      int channel, int maxDepth = -1, int depth = 0,
                                      bool* readFailed = nullptr);

    /// What a header-only scan needs of a video record, without making a frame.
    struct RecordHead {
        int channel = 0;
        qint64 pts = 0;
        qint64 filePos = 0; ///< absolute file offset of the record id
        bool isKey = false;
    };

    /// The next video record as nextFrame(device, ParseFrameType::HeaderOnly, keyOnly,
    /// channel) finds it, with the device left where that leaves it, but only its head:
    /// false where nextFrame would return null.
    static bool nextHead(QIODevice* device, bool keyOnly, int channel, RecordHead* head,
                         bool* readFailed = nullptr);

    /// Channel of a record id's first byte: base-62 digit value, or -1.
    static int channelFromChar(char c);

};
