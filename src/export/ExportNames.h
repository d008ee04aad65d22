#pragma once

#include <QString>

/// File-name rules of the export: names that come from a card or the server are
/// made safe before they name temporary or output files.
class ExportNames
{
public:
    /// No separators, "..", control characters or characters file systems refuse;
    /// an empty result becomes "_".
    static QString safeName(const QString& name);
    /// One line of ffmpeg's concat list, the name quoted in the list's own syntax.
    static QString concatLine(const QString& fileName);
    /// path itself when free, else "stem (2).ext", "stem (3).ext", ...
    static QString freeFileName(const QString& folder, const QString& fileName);
};
