#include "ExportEnvironment.h"

#include <QFileInfo>
#include <QStandardPaths>

QString ExportEnvironment::findFfmpeg()
{
    // The working directory is the executable's folder, where a bundled ffmpeg ships.
    const QFileInfo bundled(QStringLiteral("ffmpeg/ffmpeg"));
    if (bundled.isFile() && bundled.isExecutable())
        return bundled.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QStringList ExportEnvironment::encoderList(bool enableGpuExport)
{
    if (enableGpuExport)
        return {QStringLiteral("h264_videotoolbox"), QStringLiteral("libx264")};
    return {QStringLiteral("libx264")};
}
