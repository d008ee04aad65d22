#pragma once

#include <QString>
#include <QStringList>

/// Where the export finds ffmpeg and keeps its temporary files, and which encoders it tries.
struct ExportEnvironment
{
    /// The ffmpeg program; empty when none was found.
    QString ffmpegProgram;
    /// Parent of the "temp" folder (the per-user data folder).
    QString dataFolder;
    /// Encoder candidates in probe order.
    QStringList encoders{QStringLiteral("libx264")};
    /// An ffmpeg run may take this long plus the per-second allowance for each
    /// second of its output before it counts as stuck and is stopped.
    qint64 timeoutBaseMs = 120000;
    qint64 timeoutPerSecondMs = 5000;

    /// "ffmpeg/ffmpeg" relative to the working directory, else `ffmpeg` on the PATH.
    static QString findFfmpeg();
    static QStringList encoderList(bool enableGpuExport);
};
