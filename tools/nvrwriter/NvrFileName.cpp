/*
 * Puts together a recording's file name from fixed-width fields: 16 characters of channels, 6 each
 * for date, start and end, and 12 of code(), plus four dashes and the extension, 54 in all.
 * base62Digit() and channelToChar() squeeze a number into one character and give '0' when it is
 * out of range.
 */
#include "NvrFileName.h"

char NvrFileName::base62Digit(int value)
{
    if (value >= 0 && value <= 9)
        return char('0' + value);
    if (value >= 10 && value <= 35)
        return char('A' + value - 10);
    if (value >= 36 && value <= 61)
        return char('a' + value - 36);
    return '0';
}

char NvrFileName::channelToChar(int channelIndex)
{
    if (channelIndex >= 0 && channelIndex <= 8)
        return char('1' + channelIndex);
    if (channelIndex >= 9 && channelIndex <= 34)
        return char('A' + channelIndex - 9);
    if (channelIndex >= 35 && channelIndex <= 60)
        return char('a' + channelIndex - 35);
    return '0';
}

QString NvrFileName::code() const
{
    // A default-constructed name gives "1HP201000001"; the P is fps 25, as 'A' stands for 10.
    const char digits[12] = {
        k0,
        resolution,
        base62Digit(fps),
        char('0' + recordType),
        k4,
        channelToChar(channelIndex),
        base62Digit(eventFlags & 0x3f),
        ignitionOn ? '0' : '1',
        base62Digit(inputs & 0x3f),
        base62Digit(mobileyeFlags & 0x0f),
        k10,
        char('0' + videoSource),
    };
    return QString::fromLatin1(digits, 12);
}

QString NvrFileName::toString() const
{
    // "1234" becomes twelve zeros and 1234; a text of 20 characters loses its first four and gets
    // no padding.
    QString field = channels.right(16);
    field = QString(16 - field.size(), QLatin1Char('0')) + field;
    const QDateTime startTime = start.toLocalTime();
    const QDateTime endTime = end.toLocalTime();
    return field + QLatin1Char('-') + startTime.toString(QStringLiteral("yyMMdd")) + QLatin1Char('-')
        + startTime.toString(QStringLiteral("hhmmss")) + QLatin1Char('-')
        + endTime.toString(QStringLiteral("hhmmss")) + QLatin1Char('-') + code()
        + QStringLiteral(".nvr");
}
