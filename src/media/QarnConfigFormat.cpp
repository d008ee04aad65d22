/*
 * Converts between the bytes of a recorder configuration and a QSettings map. Reading decodes the
 * bytes, splits them into lines and gives each value a type judged by its text alone; writing
 * picks the text form from the type. Text that fits no type is carried as an UnparsedValue, so
 * that it can be written back without quotes or changes. QSettings reaches the same code through
 * the two device functions once the format is registered.
 */
#include "QarnConfigFormat.h"

#include "UnparsedValue.h"

#include <QIODevice>
#include <QStringList>

namespace {

// Decodes one UTF-8 sequence at bytes[i]; false when it is not a valid one
// (truncated, overlong, a surrogate or beyond U+10FFFF).
bool decodeSequence(const QByteArray& bytes, int i, uint* codePoint, int* length)
{
    const uchar lead = uchar(bytes.at(i));
    uint value = 0;
    uint smallest = 0;
    int size = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return false;
    }
    if (i + size > bytes.size())
        return false;
    for (int k = 1; k < size; ++k) {
        const uchar next = uchar(bytes.at(i + k));
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 =
        // 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // The lower bound rejects overlong forms: C0 AF would give 0x2F, which is below the 0x80 that
    // two bytes must reach.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    *codePoint = value;
    *length = size;
    return true;
}

} // namespace

QString QarnConfigFormat::decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    int i = 0;
    // A byte-order mark is no part of the first key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size()) {
        const uchar byte = uchar(bytes.at(i));
        uint codePoint = 0;
        int length = 0;
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
        } else if (decodeSequence(bytes, i, &codePoint, &length)) {
            if (QChar::requiresSurrogates(codePoint)) {
                text.append(QChar(QChar::highSurrogate(codePoint)));
                text.append(QChar(QChar::lowSurrogate(codePoint)));
            } else {
                text.append(QChar(codePoint));
            }
            i += length;
        } else {
            // Only this one byte is consumed, so the next one gets its own chance to start a valid
            // sequence.
            text.append(QChar(byte));
            ++i;
        }
    }
    return text;
}

QVariant QarnConfigFormat::parseValue(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Tested before the numbers, so that a quoted "12" stays a string.
    if (text.startsWith(QLatin1Char('"')))
        return QString(text).remove(QLatin1Char('"'));
    bool ok = false;
    // The dot alone chooses the number type: "7" is an int and "7.5" a float. "1e3" has no dot and
    // 3000000000 overflows an int, so both end as UnparsedValue.
    if (!text.contains(QLatin1Char('.'))) {
        const int number = text.toInt(&ok, 10);
        if (ok)
            return number;
    } else {
        const float number = text.toFloat(&ok);
        if (ok)
            return number;
    }
    return QVariant::fromValue(UnparsedValue{text});
}

bool QarnConfigFormat::isUnparsed(const QVariant& value)
{
    return value.userType() == qMetaTypeId<UnparsedValue>();
}

QString QarnConfigFormat::formatValue(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    if (isUnparsed(value))
        return value.value<UnparsedValue>().text;
    switch (value.userType()) {
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::Float:
    case QMetaType::Double:
        // Two decimals keep the dot in a whole number: 2.0 is written as "2.00" and read back as a
        // float, not an int. Finer digits are rounded away.
        return QString::number(double(value.toFloat()), 'f', 2);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

QSettings::SettingsMap QarnConfigFormat::read(const QByteArray& content)
{
    QSettings::SettingsMap map;
    const QStringList lines = decode(content).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        // Trimming also removes the CR that splitting at LF leaves at the end of a line.
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first "=" divides the line, so "a = b=c" gives the key "a" and the text "b=c".
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        map.insert(line.left(equals).trimmed(), parseValue(line.mid(equals + 1).trimmed()));
    }
    return map;
}

QByteArray QarnConfigFormat::write(const QSettings::SettingsMap& map)
{
    // Passing key and value to arg() together fills both places in one pass, so a "%2" inside a
    // key is not taken for a marker.
    QString text;
    // QMap keeps its keys in ascending order of their UTF-16 code units.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        text += QStringLiteral("%1 = %2\r\n").arg(it.key(), formatValue(it.value()));
    return text.toUtf8();
}

bool QarnConfigFormat::readQarnFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray content = device.readAll();
    // Parsed apart and then merged: keys already in map stay unless the content names them.
    const QSettings::SettingsMap read = QarnConfigFormat::read(content);
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        map.insert(it.key(), it.value());
    return true;
}

bool QarnConfigFormat::writeQarnFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QByteArray content = write(map);
    // A short write and an error result of -1 both differ from the size and are reported as
    // failure.
    return device.write(content) == content.size();
}

QSettings::Format QarnConfigFormat::registerFormat()
{
    // A static local, because each call of QSettings::registerFormat would register another format
    // with its own handle.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("qarn"), readQarnFile, writeQarnFile, Qt::CaseSensitive);
    return format;
}
