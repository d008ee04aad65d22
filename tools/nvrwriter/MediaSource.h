#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

/// Real encoded media for the writer: H.264 access units and AAC frames from the ffmpeg
/// program, mu-law samples from ffmpeg, Opus packets from libopus. Results are cached
/// per parameter set for the life of the process, so many recordings cost one encode.
/// Safe to call from several threads.
class MediaSource
{
public:
    /// frames access units of a libx264 baseline stream (no B-frames, IDR every gop
    /// frames, AUD and SPS/PPS in each unit), split at the access-unit delimiters.
    /// lumaCoded: flat pictures whose luma codes the frame index, see NvrWriter.
    static bool h264(const QSize& size, int fps, int gop, int frames, bool lumaCoded,
                     QList<QByteArray>* units, QString* error);
    /// 8 kHz mono mu-law samples of a 440 Hz tone, milliseconds long.
    static bool muLaw(int milliseconds, QByteArray* samples, QString* error);
    /// ADTS frames (header included) of a 16 kHz mono AAC stream, milliseconds long.
    static bool aac(int milliseconds, QList<QByteArray>* frames, QString* error);
    /// count Opus packets of 20 ms, 48 kHz mono.
    static bool opus(int count, QList<QByteArray>* packets, QString* error);

    /// True when the access unit holds an IDR slice (NAL type 5).
    static bool isKeyUnit(const QByteArray& unit);
    /// Splits an Annex B stream at each 00 00 00 01 09 (access-unit delimiter).
    static QList<QByteArray> splitAccessUnits(const QByteArray& stream);
    /// Splits an ADTS stream into its frames; stops at the first bad header.
    static QList<QByteArray> splitAdts(const QByteArray& stream);

    static constexpr int AacSampleRate = 16000;
    static constexpr int AacFrameSamples = 1024;
    static constexpr int MuLawRecordBytes = 160;
    static constexpr int OpusFrameSamples = 960;

private:
    static bool runFfmpeg(const QStringList& arguments, QByteArray* output, QString* error);
};
