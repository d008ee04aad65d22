#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

class QIODevice;

/// The recorder configuration format: "key = value" lines ending in CR LF, no
/// sections, case-sensitive dotted keys. Also usable through QSettings as the
/// "qarn" format (registerFormat()).
class QarnConfigFormat
{
public:
    /// Reads every "key = value" line of the device into map; a later line of the same
    /// key wins. Text is read as UTF-8, and any byte that is not part of a valid UTF-8
    /// sequence as a Latin-1 character.
    static bool readQarnFile(QIODevice& device, QSettings::SettingsMap& map);
    /// Writes the map anew as UTF-8, keys in ascending order of their UTF-16 code units.
    static bool writeQarnFile(QIODevice& device, const QSettings::SettingsMap& map);

    /// The format handle of "qarn" with case-sensitive keys, registered on first call.
    static QSettings::Format registerFormat();

    static QByteArray write(const QSettings::SettingsMap& map);
    static QSettings::SettingsMap read(const QByteArray& content);

    /// Types a value text: a bool ("true"/"false" in any case), a string (text that
    /// begins with a double quote, every double quote removed), an int (no "."), a
    /// float (with a "."); anything else becomes an UnparsedValue holding the text.
    static QVariant parseValue(const QString& text);
    /// The value as written after " = ".
    static QString formatValue(const QVariant& value);
    static bool isUnparsed(const QVariant& value);

    /// UTF-8, with each byte of an invalid sequence taken as a Latin-1 character.
    static QString decode(const QByteArray& bytes);
};
