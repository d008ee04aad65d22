/*
 * Picks times and rates out of ffmpeg's text by searching for fixed markers. progressTimeMs and
 * fileInfo each cut out a clock text and leave its parsing to clockToMs, whose -1 tells them that
 * it was unusable.
 */
#include "FfmpegOutput.h"

#include <QStringList>

qint64 FfmpegOutput::clockToMs(const QString& clock)
{
    const QStringList parts = clock.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    bool okH = false, okM = false, okS = false;
    const int hours = parts[0].toInt(&okH);
    const int minutes = parts[1].toInt(&okM);
    const double seconds = parts[2].toDouble(&okS);
    if (!okH || !okM || !okS || hours < 0 || minutes < 0 || seconds < 0)
        return -1;
    // The added 0.5 rounds to the nearest millisecond: "00:01:02.50" gives 60000 + 2500 = 62500.
    return qint64(hours) * 3600000 + qint64(minutes) * 60000 + qint64(seconds * 1000.0 + 0.5);
}

qint64 FfmpegOutput::progressTimeMs(const QString& text)
{
    // The 11 characters cut after the marker are exactly "hh:mm:ss.cc".
    const int at = text.indexOf(QLatin1String("time="));
    if (at < 0)
        return -1;
    // "time=N/A" appears before the first packet.
    return clockToMs(text.mid(at + 5, 11));
}

void FfmpegOutput::fileInfo(const QString& text, int& durationMs, double& fps)
{
    const QString durationMarker = QStringLiteral("Duration: ");
    const int d = text.indexOf(durationMarker);
    if (d >= 0) {
        const int start = d + durationMarker.size();
        const int end = text.indexOf(QLatin1String(", "), start);
        // Without a following comma the rest of the text is tried. "N/A" does not parse, so
        // durationMs keeps its value.
        const qint64 ms = clockToMs(text.mid(start, end < 0 ? -1 : end - start));
        if (ms >= 0)
            durationMs = int(ms);
    }
    const int v = text.indexOf(QLatin1String("Video: "));
    if (v >= 0) {
        const int f = text.indexOf(QLatin1String(" fps,"), v);
        if (f >= 0) {
            // Searching backwards finds the separator right before the number: "Video: h264,
            // 1280x720, 25 fps," yields "25".
            const int comma = text.lastIndexOf(QLatin1String(", "), f);
            if (comma >= v) {
                bool ok = false;
                const double value = text.mid(comma + 2, f - comma - 2).toDouble(&ok);
                if (ok)
                    fps = value;
            }
        }
    }
}
