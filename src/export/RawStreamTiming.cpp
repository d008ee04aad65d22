/*
 * Derives playback rates from byte counts, frame counts and time stamps. readPtsList supplies the
 * stamps, commonDurationMs picks one length for the recording, and channelRates fits each chosen
 * stream to that length. Its usable flags say whether a rate can be given to ffmpeg, so they must
 * be checked before the rates.
 */
#include "RawStreamTiming.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

void RawStreamTiming::readPtsList(const QString& path, quint64& first, quint64& last, qint32& count)
{
    QFile file(path);
    // An unreadable file, like one without a valid number, leaves all three outputs as the caller
    // set them.
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<quint64> values;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        bool ok = false;
        const quint64 us = line.toULongLong(&ok);
        // Microseconds become whole milliseconds by cutting off: 40999 is stored as 40.
        if (ok)
            values.push_back(us / 1000);
    }
    if (values.empty())
        return;
    // Sorted because the smallest and largest times are wanted, whatever the order of the lines.
    std::sort(values.begin(), values.end());
    first = values.front();
    last = values.back();
    count = qint32(values.size());
}

quint32 RawStreamTiming::audioDurationMs(qint64 audioBytes, int audioCodec)
{
    // Eight one-byte samples make a millisecond, so 8000 bytes last 1000 ms.
    if (audioCodec == 4 || audioCodec == 7)
        return quint32(audioBytes * 0.125);
    // Two-byte samples at 48 per millisecond: 96000 bytes last 1000 ms.
    if (audioCodec == 9)
        return quint32(audioBytes * 0.5 / 48);
    return 0;
}

quint32 RawStreamTiming::audioRate(qint64 audioBytes, int audioCodec, quint64 durationMs)
{
    if (durationMs == 0)
        return 0;
    double rate = 0;
    // The rate at which the bytes exactly fill the duration: 80000 bytes over 10000 ms give 8000
    // samples a second.
    if (audioCodec == 4 || audioCodec == 7)
        rate = audioBytes * 1000.0 / durationMs;
    else if (audioCodec == 9)
        rate = audioBytes * 1000.0 / (2.0 * durationMs);
    return quint32(std::floor(rate + 0.5));
}

quint64 RawStreamTiming::commonDurationMs(const QMap<int, PtsInfo>& pts, const QMap<int, qint64>& audioBytes,
                                          int audioCodec)
{
    quint64 audio = 0;
    for (auto it = audioBytes.cbegin(); it != audioBytes.cend(); ++it)
        audio = std::max<quint64>(audio, audioDurationMs(it.value(), audioCodec));
    // Audio of a codec without a length formula counts as 0, so the video spans decide then.
    if (audio > 0)
        return audio;
    quint64 video = 0;
    for (const PtsInfo& info : pts)
        video = std::max<quint64>(video, info.lastVideoPts - info.firstVideoPts);
    return video;
}

ChannelRates RawStreamTiming::channelRates(const PtsInfo& pts, const ExportSettings& choice, qint64 audioBytes,
                                           int audioCodec, quint64 durationMs, int fallbackFps)
{
    ChannelRates rates;
    if (choice.audio) {
        rates.audioRate = audioRate(audioBytes, audioCodec, durationMs);
        // Codecs ffmpeg recognises by itself (AAC) need no rate.
        const bool raw = audioCodec == 4 || audioCodec == 7 || audioCodec == 9;
        rates.audioUsable = audioBytes > 0 && (!raw || rates.audioRate > 0);
    }
    if (choice.video && pts.videoFrameCount > 0 && durationMs > 0) {
        // The input rate stretches the frames over the common duration, while fps follows the
        // channel's own span. 250 frames with a duration of 10000 ms and a span of 9960 ms give 25
        // and, rounded from 25.1, also 25.
        rates.framerate = pts.videoFrameCount / (durationMs / 1000.0);
        const quint64 span = pts.lastVideoPts - pts.firstVideoPts;
        double fps = span > 0 ? pts.videoFrameCount / (span / 1000.0) : 0;
        // One frame or equal times give no span: the recording's own rate stands in.
        if (!(fps > 0) || !std::isfinite(fps))
            fps = fallbackFps > 0 ? fallbackFps : rates.framerate;
        rates.fps = int(std::floor(fps + 0.5));
        // A very slow stream, below half a frame per second, would round to 0.
        if (rates.fps < 1)
            rates.fps = 1;
        rates.videoUsable = rates.framerate > 0 && std::isfinite(rates.framerate);
    }
    return rates;
}
