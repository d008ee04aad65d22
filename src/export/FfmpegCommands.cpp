/*
 * Builds ffmpeg argument lists from plain values, keeping no state and starting nothing. toMp4Args
 * wraps one channel's raw streams in an MP4, concatArgs joins the files listed in ffmpeg.cat, and
 * combineArgs tiles the joined files, which it finds through channelExportName. encoderArgs
 * supplies the quality options to each step that encodes. tempPath is put straight in front of
 * file names, so it must end with a separator.
 */
#include "FfmpegCommands.h"

#include <QMap>

#include <cmath>

QStringList FfmpegCommands::encoderArgs(const QString& encoder, const QString& bitrate)
{
    QStringList args;
    // An encoder without a branch here gets no quality options, only the bitrate if one is given.
    if (encoder == QLatin1String("h264_nvenc"))
        args << "-rc:v" << "vbr_hq" << "-cq:v" << "19";
    else if (encoder == QLatin1String("h264_qsv"))
        args << "-global_quality:v" << "22" << "-look_ahead:v" << "1";
    else if (encoder == QLatin1String("h264_amf"))
        args << "-rc:v" << "vbr_peak";
    else if (encoder == QLatin1String("libx264"))
        args << "-crf:v" << "17";
    else if (encoder == QLatin1String("h264_videotoolbox"))
        args << "-allow_sw" << "1";
    if (!bitrate.isEmpty())
        args << "-b:v" << bitrate;
    return args;
}

QStringList FfmpegCommands::toMp4Args(const QString& tempPath, const QString& baseName, int channel,
                                      const ExportSettings& choice, int audioCodec, int fps,
                                      double framerate, unsigned audioRate, const QString& encoder)
{
    // Base name "a" and channel 2 give the stem "a.2", which the .audio and .video inputs and the
    // .mp4 output share.
    const QString stem = tempPath + baseName + QLatin1Char('.') + QString::number(channel);
    QStringList inputs;
    QStringList outputs;
    if (choice.audio) {
        // Headerless samples do not describe themselves, so format, channel count and rate must
        // stand before their "-i". For other codecs ffmpeg detects the format.
        if (audioCodec == 4 || audioCodec == 7)
            inputs << "-f" << "mulaw" << "-ac" << "1" << "-ar" << QString::number(audioRate);
        else if (audioCodec == 9)
            inputs << "-f" << "s16le" << "-ac" << "1" << "-ar" << QString::number(audioRate);
        inputs << "-i" << stem + QStringLiteral(".audio");
        outputs << "-c:a" << "aac" << "-b:a" << "32k";
    }
    if (choice.video) {
        // Given as the input "-r": ffmpeg 5.1 ignores "-framerate" on raw H.264
        // whose stream carries its own timing.
        inputs << "-r" << QString::number(framerate, 'g', 6) << "-i" << stem + QStringLiteral(".video");
        outputs << "-video_track_timescale" << "500";
        // fps matters only when re-encoding, since copied pictures cannot be dropped or repeated
        // to reach a rate.
        if (!encoder.isEmpty())
            outputs << "-r" << QString::number(fps) << "-c:v" << encoder << encoderArgs(encoder, QString());
        else
            outputs << "-c:v" << "copy";
    }
    outputs << "-y" << stem + QStringLiteral(".mp4");
    // ffmpeg applies options to the next file named, so both inputs must be complete before the
    // first output option.
    return inputs + outputs;
}

QStringList FfmpegCommands::concatArgs(const QString& tempPath, const QString& outputName)
{
    // "-safe 0" lets the list hold absolute paths and other names that the concat reader would
    // refuse.
    return {"-f", "concat", "-safe", "0", "-i", tempPath + QStringLiteral("ffmpeg.cat"),
            "-c:v", "copy", "-c:a", "copy", "-y", tempPath + outputName};
}

QString FfmpegCommands::channelExportName(const QString& setName, int channel)
{
    // Channels count from 0 but names from 1: "a.nvr" with channel 0 becomes "a-CH1.mp4". A name
    // without ".nvr" comes back unchanged.
    QString name = setName;
    return name.replace(QLatin1String(".nvr"), QStringLiteral("-CH%1.mp4").arg(channel + 1));
}

QStringList FfmpegCommands::combineArgs(const QString& tempPath, const QString& setStem,
                                        const ExportChannelMap& settings, const QMap<int, double>& frameRates,
                                        const QString& encoder, int threads)
{
    QStringList args;
    // The canvas is two 944-pixel tiles wide. Its height stays open as %0 until the loop has
    // counted the videos.
    QString head = QStringLiteral("color=s=1888x%0:c=black [tmp0];");
    QString chain;
    QStringList audioMaps;
    double rate = 0;
    bool rateSet = false;
    int j = 0;
    int i = 0;
    // j numbers the ffmpeg inputs and i the video tiles. They part at an audio-only channel: with
    // video, audio only, video, the third file is input 2 but tile 1.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it, ++j) {
        const int c = it.key();
        args << "-i" << tempPath + channelExportName(setStem + QStringLiteral(".nvr"), c);
        if (it.value().video) {
            head += QStringLiteral("[%1:v] setpts=PTS-STARTPTS, scale=944x480 [pos%2];").arg(j).arg(i);
            // Each overlay draws on the result of the one before. Tile 3 goes to x=944, y=480,
            // taking [tmp3] and producing [tmp4].
            chain += QStringLiteral("[tmp%1][pos%1] overlay=shortest=1:x=%2:y=%3 [tmp%4];")
                         .arg(i).arg((i % 2) * 944).arg((i / 2) * 480).arg(i + 1);
            const double r = frameRates.value(c, 0);
            // The fastest usable rate wins, so that no channel loses pictures to a slower one.
            if (r > 0 && std::isfinite(r) && (!rateSet || r > rate)) {
                rate = r;
                rateSet = true;
            }
            ++i;
        }
        if (it.value().audio)
            audioMaps << "-map" << QStringLiteral("%1:a:0").arg(j);
    }
    // One or two tiles fill a single 480-line row; a third starts the second row.
    head = head.arg(i < 3 ? 480 : 960);
    // A separator left at the end would announce a further filter chain that does not follow.
    if (chain.endsWith(QLatin1Char(';')))
        chain.chop(1);
    QStringList videoMap;
    if (i > 0) {
        args << "-filter_complex" << head + chain;
        // A rate that no input reported is left to ffmpeg rather than given as 0.
        if (rateSet)
            args << "-r" << QString::number(qMax<qint64>(1, qint64(std::floor(rate + 0.5))));
        args << "-c:v" << encoder << encoderArgs(encoder, QStringLiteral("8000k"));
        // After i overlays the finished picture carries the label [tmp i]. Without video there is
        // no filter graph, and only audio is mapped.
        videoMap << "-map" << QStringLiteral("[tmp%1]").arg(i);
    }
    if (!audioMaps.isEmpty())
        args << "-c:a" << "copy";
    args << videoMap << audioMaps;
    // One processor thread is left to the rest of the system, but at least one is used.
    if (encoder == QLatin1String("libx264"))
        args << "-threads" << QString::number(qMax(1, threads - 1));
    args << "-max_muxing_queue_size" << "8192" << "-y" << tempPath + setStem + QStringLiteral(".mp4");
    return args;
}

QStringList FfmpegCommands::probeArgs(const QString& sampleOutput, const QString& encoder)
{
    // The probe passes the same encoder options as toMp4Args, so an encoder that rejects them
    // fails here on a single generated picture.
    return QStringList{"-f", "lavfi", "-i", "color=c=black:s=1280x720:r=25", "-frames:v", "1",
                       "-c:v", encoder}
        + encoderArgs(encoder, QString()) + QStringList{"-y", sampleOutput};
}
