#pragma once

#include "ExportSettings.h"

#include <QMap>
#include <QString>

/// The time stamps of one channel's raw streams, in milliseconds.
struct PtsInfo
{
    quint64 firstVideoPts = 0;
    quint64 lastVideoPts = 0;
    quint64 firstAudioPts = 0;
    quint64 lastAudioPts = 0;
    qint32 videoFrameCount = 0;
    qint32 audioFrameCount = 0;
};

/// The input and output rates of one channel of one recording.
struct ChannelRates
{
    int fps = 0;            ///< output rate when re-encoding
    double framerate = 0;   ///< input rate of the raw video
    unsigned audioRate = 0; ///< samples per second of the raw audio
    bool videoUsable = false;
    bool audioUsable = false;
};

/// Rate formulas that make a recording's audio and video fill one common duration.
/// Every rate that would come out zero or infinite is refused here, so none reaches ffmpeg.
class RawStreamTiming
{
public:
    /// Reads a ".pts" list (one microsecond time per line) into first, last and count.
    static void readPtsList(const QString& path, quint64& first, quint64& last, qint32& count);

    static quint32 audioDurationMs(qint64 audioBytes, int audioCodec);
    static quint32 audioRate(qint64 audioBytes, int audioCodec, quint64 durationMs);

    /// The common duration: the longest audio when any, else the longest video span.
    static quint64 commonDurationMs(const QMap<int, PtsInfo>& pts, const QMap<int, qint64>& audioBytes,
                                    int audioCodec);

    /// fallbackFps is the recording's own rate, used when the video span is 0.
    static ChannelRates channelRates(const PtsInfo& pts, const ExportSettings& choice, qint64 audioBytes,
                                     int audioCodec, quint64 durationMs, int fallbackFps);
};
