/*
 * Cuts a recording name into text fields, by position or by dashes, and decodes them only when
 * asked. Both factories start from an empty result and set m_valid last, so an early return leaves
 * isValid() false. startTime() and endTime() both end in partsOn(), which pairs the single date
 * field with one of the two clock fields.
 */
#include "RecordingFileName.h"

#include <QStringList>

RecordingFileName RecordingFileName::fromFixedPositions(const QString& name)
{
    RecordingFileName result;
    // The length is the only check: the last field ends at 38 + 12 = 50, so every mid() below
    // stays within the 54 characters.
    if (name.size() != Length)
        return result;
    result.m_hasChannelField = true;
    result.m_channelField = name.mid(ChannelFieldOffset, ChannelFieldLength);
    result.m_dateField = name.mid(DateOffset, DateTimeLength);
    result.m_startField = name.mid(StartOffset, DateTimeLength);
    result.m_endField = name.mid(EndOffset, DateTimeLength);
    result.m_code = name.mid(CodeOffset, CodeLength);
    result.m_valid = true;
    return result;
}

RecordingFileName RecordingFileName::fromParts(const QString& name)
{
    RecordingFileName result;
    const QStringList parts = name.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() < 5)
        return result;
    result.m_hasChannelField = true;
    // Taken before the length checks, so a name whose other parts do not fit still gives its
    // channel field.
    result.m_channelField = parts.at(0);
    if (parts.at(1).size() != DateTimeLength || parts.at(2).size() != DateTimeLength
        || parts.at(3).size() != DateTimeLength || parts.at(4).size() != CodePartLength)
        return result;
    result.m_dateField = parts.at(1);
    result.m_startField = parts.at(2);
    result.m_endField = parts.at(3);
    result.m_code = parts.at(4).left(CodeLength);
    result.m_valid = true;
    return result;
}

QString RecordingFileName::channelText() const
{
    // remove() works in place, hence the copy; "0000000000000120" gives "12".
    return QString(m_channelField).remove(QLatin1Char('0'));
}

QDateTime RecordingFileName::startTime() const
{
    QDate day;
    QTime clock;
    return startParts(&day, &clock) ? localTime(day, clock) : QDateTime();
}

QDateTime RecordingFileName::endTime() const
{
    QDate day;
    QTime clock;
    return endParts(&day, &clock) ? localTime(day, clock) : QDateTime();
}

bool RecordingFileName::startParts(QDate* day, QTime* clock) const
{
    return partsOn(m_startField, day, clock);
}

bool RecordingFileName::endParts(QDate* day, QTime* clock) const
{
    return partsOn(m_endField, day, clock);
}

QDateTime RecordingFileName::localTime(const QDate& day, const QTime& clock)
{
    return QDateTime(day, clock, Qt::LocalTime);
}

// With the date "240315" the clock "142530" gives 15 March 2024, 14:25:30. The outputs are written
// even when the date or time turns out invalid, so callers must look at the result first.
bool RecordingFileName::partsOn(const QString& clock, QDate* day, QTime* time) const
{
    const int year = twoDigits(m_dateField, 0);
    const int month = twoDigits(m_dateField, 2);
    const int dayOfMonth = twoDigits(m_dateField, 4);
    const int hour = twoDigits(clock, 0);
    const int minute = twoDigits(clock, 2);
    const int second = twoDigits(clock, 4);
    // Without this test a year of -1 would become 1999, a valid year.
    if (year < 0 || month < 0 || dayOfMonth < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    *day = QDate(2000 + year, month, dayOfMonth);
    *time = QTime(hour, minute, second);
    // QDateTime would turn an invalid time on a valid day into midnight of that day.
    return day->isValid() && time->isValid();
}

char RecordingFileName::codeChar(int index) const
{
    // A name that was not decoded has an empty code and gives '\0' here, so ignitionOn() is false
    // for it.
    return index < m_code.size() ? m_code.at(index).toLatin1() : '\0';
}

int RecordingFileName::digitValue(int index) const
{
    return index < m_code.size() ? m_code.at(index).unicode() - '0' : 0;
}

int RecordingFileName::twoDigits(const QString& text, int at)
{
    if (at < 0 || text.size() < at + 2)
        return -1;
    const QChar high = text.at(at);
    const QChar low = text.at(at + 1);
    if (high < QLatin1Char('0') || high > QLatin1Char('9') || low < QLatin1Char('0') || low > QLatin1Char('9'))
        return -1;
    return (high.unicode() - '0') * 10 + (low.unicode() - '0');
}

int RecordingFileName::fileCharToInt(char c)
{
    // Through unsigned char, codes above 127 stay positive where char is signed.
    const int code = static_cast<unsigned char>(c);
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 10;
    // Lower-case letters carry on after "Z": "a" is 97 - 61 = 36 and "z" is 61.
    return code - 61;
}

int RecordingFileName::charToChannel(char c)
{
    const int code = static_cast<unsigned char>(c);
    // The tests must run in ascending order, as each has only an upper bound: "1" gives 0, "A"
    // gives 65 - 56 = 9, "a" gives 97 - 62 = 35.
    if (code <= '9')
        return code - 49;
    if (code <= 'Z')
        return code - 56;
    if (code <= 'z')
        return code - 62;
    return 0;
}

char RecordingFileName::channelToChar(int channel)
{
    if (channel >= 0 && channel <= 8)
        return char('1' + channel);
    if (channel >= 9 && channel <= 34)
        return char('A' + channel - 9);
    if (channel >= 35 && channel <= 60)
        return char('a' + channel - 35);
    return '0';
}
