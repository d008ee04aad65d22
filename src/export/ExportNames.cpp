/*
 * Builds names and list lines for exported files: cleans text for use as a file name, quotes a
 * name for ffmpeg's concat list, and finds a name not yet taken in a folder. The functions share
 * no state.
 */
#include "ExportNames.h"

#include <QDir>
#include <QFileInfo>

QString ExportNames::safeName(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const bool refused = c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/')
            || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('*')
            || c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || c == QLatin1Char('|');
        result.append(refused ? QLatin1Char('_') : c);
    }
    // Runs after the character pass; "a...b" becomes "a_.b".
    while (result.contains(QLatin1String("..")))
        result.replace(QLatin1String(".."), QLatin1String("_"));
    result = result.trimmed();
    // Checked after trimming, so a name of only spaces also becomes "_".
    if (result.isEmpty() || result == QLatin1String("."))
        return QStringLiteral("_");
    return result;
}

QString ExportNames::concatLine(const QString& fileName)
{
    // Inside single quotes nothing is special but the quote itself, which closes
    // the quoting, is written escaped, and opens it again.
    QString quoted = fileName;
    // For example, it's becomes 'it'\''s' once the outer quotes are added.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QStringLiteral("file '") + quoted + QStringLiteral("'\r\n");
}

QString ExportNames::freeFileName(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName)))
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    // Counting starts at 2: if "a.mp4" exists, "a (2).mp4" is tried next. Nothing is created here,
    // so repeated calls give the same name until that file exists.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}
