#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

/// Test streams made with the ffmpeg program; empty paths when it fails.
namespace TestMedia {

inline bool runFfmpeg(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!ffmpeg.waitForFinished(60000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

/// Raw H.264 elementary stream, 320x240 at 25 fps.
inline QString makeH264(const QString& dir, int seconds)
{
    const QString path = dir + QStringLiteral("/clip.h264");
    const bool ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                               QString::number(seconds), "-c:v", "libx264", "-profile:v", "baseline",
                               "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p", "-f", "h264", path});
    return ok ? path : QString();
}

/// Mono 16-bit 48 kHz WAV of a 1 kHz sine.
inline QString makeSineWav(const QString& dir, int seconds)
{
    const QString path = dir + QStringLiteral("/sine.wav");
    const bool ok = runFfmpeg({"-f", "lavfi", "-i",
                               QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds),
                               "-ac", "1", "-c:a", "pcm_s16le", path});
    return ok ? path : QString();
}

} // namespace TestMedia
