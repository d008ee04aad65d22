#pragma once

#include "ExportSettings.h"

#include <QString>
#include <QStringList>

/// The argument lists of every ffmpeg run of the export, in their exact order.
class FfmpegCommands
{
public:
    static QStringList encoderArgs(const QString& encoder, const QString& bitrate);

    /// Per recording and channel; audioCodec is the codec digit of the raw audio.
    /// An empty encoder copies the video unchanged.
    static QStringList toMp4Args(const QString& tempPath, const QString& baseName, int channel,
                                 const ExportSettings& choice, int audioCodec, int fps,
                                 double framerate, unsigned audioRate, const QString& encoder);

    static QStringList concatArgs(const QString& tempPath, const QString& outputName);

    /// Tiling of the joined channel files; frameRates holds each channel's video rate
    /// (0 when unknown), threads the number of processor threads.
    static QStringList combineArgs(const QString& tempPath, const QString& setStem,
                                   const ExportChannelMap& settings, const QMap<int, double>& frameRates,
                                   const QString& encoder, int threads);

    /// The encoder probe of encoder on a one-picture sample.
    static QStringList probeArgs(const QString& sampleOutput, const QString& encoder);

    /// The set name with ".nvr" replaced by "-CH<n>.mp4".
    static QString channelExportName(const QString& setName, int channel);
};
