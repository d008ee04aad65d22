#pragma once

#include <QString>

/// Reads what ffmpeg writes to its standard error.
class FfmpegOutput
{
public:
    /// Milliseconds of the first "time=hh:mm:ss.cc"; -1 when there is none.
    static qint64 progressTimeMs(const QString& text);
    /// From the information text of "ffmpeg -i": the "Duration: " in milliseconds
    /// and the video's " fps,". A value whose marker is missing is left unchanged.
    static void fileInfo(const QString& text, int& durationMs, double& fps);
    /// "hh:mm:ss[.fff]" as milliseconds, -1 when malformed.
    static qint64 clockToMs(const QString& clock);
};
