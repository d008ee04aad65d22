/*
 * Turns decoded recording values into display strings, without keeping any state. Most functions
 * take values that are already decoded, while fileTimeText() starts from the name itself and has
 * RecordingFileName cut it into fields. An invalid time gives an empty text, and a list with
 * nothing to show reads "None".
 */
#include "RecordingTexts.h"

#include "RecordingFileName.h"
#include "SensorInfo.h"

#include <QStringList>

QString RecordingTexts::dateText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    return time.date().toString(QStringLiteral("ddd MMM d yyyy"));
}

QString RecordingTexts::clockText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    return time.time().toString(QStringLiteral("hh:mm:ss"));
}

QString RecordingTexts::resolutionText(char code)
{
    switch (code) {
    case 'H':
        return QStringLiteral("HD");
    case '1':
        return QStringLiteral("HalfD1");
    case '2':
        return QStringLiteral("CIF");
    case '3':
        return QStringLiteral("QCIF");
    // These digits need their own cases, or they would fall through to the default and show as D1.
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return QString();
    default:
        return QStringLiteral("D1");
    }
}

QString RecordingTexts::driverEventsText(const QList<qint32>& events)
{
    // Names keep the order of the list, a repeated event is named again, and other numbers are
    // skipped.
    QStringList names;
    for (int input : events) {
        if (input == RecordingFileName::ExternalDriverEvent)
            names.append(QStringLiteral("External"));
        else if (input == RecordingFileName::InternalDriverEvent)
            names.append(QStringLiteral("Internal"));
    }
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

QString RecordingTexts::sensorText(const QList<qint32>& inputs, const QList<SensorInfo*>& sensors, bool rich)
{
    QStringList names;
    for (int input : inputs) {
        // A header read in quick form (or never read) has no sensor list to name it.
        const QString name = input >= 0 && input < sensors.size()
            ? sensors.at(input)->getName()
            : QStringLiteral("Input %1").arg(input + 1);
        if (rich)
            names.append(QStringLiteral("<font color=\"%1\">%2</font>").arg(sensorColor(input), name));
        else
            names.append(name);
    }
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

QString RecordingTexts::sensorColor(int input)
{
    switch (input) {
    case 0:
        return QStringLiteral("#5555ff");
    case 1:
        return QStringLiteral("#ff55ff");
    case 2:
        return QStringLiteral("#55ffff");
    case 3:
        return QStringLiteral("#ffffff");
    default:
        return QStringLiteral("#55ff55");
    }
}

namespace {
// An hhmmss field on a 12-hour clock, with its AM/PM suffix; minutes and seconds
// are shown as they stand.
QString twelveHourText(const QString& clock, QString* suffix)
{
    const int hour = clock.left(2).toInt();
    *suffix = hour >= 12 ? QStringLiteral("PM") : QStringLiteral("AM");
    // Only hours above 12 are reduced, so noon stays 12: "143005" gives "2:30:05" with PM,
    // "120000" gives "12:00:00" with PM.
    const int shown = hour > 12 ? hour - 12 : hour;
    return QStringLiteral("%1:%2:%3").arg(QString::number(shown), clock.mid(2, 2), clock.mid(4, 2));
}
}

QString RecordingTexts::fileTimeText(const QString& name)
{
    // Tested here because fromFixedPositions() checks the length but not the extension.
    if (!name.endsWith(QLatin1String(".nvr"), Qt::CaseInsensitive))
        return name;
    const RecordingFileName fields = RecordingFileName::fromFixedPositions(name);
    if (!fields.isValid())
        return name;
    const QString date = fields.dateField();
    // Reorders yymmdd to month, day and year: "240315" gives "03/15/2024".
    const QString day = QStringLiteral("%1/%2/%3").arg(date.mid(2, 2), date.mid(4, 2),
                                                       QString::number(2000 + date.left(2).toInt()));
    QString startSuffix;
    QString endSuffix;
    const QString start = twelveHourText(fields.startField(), &startSuffix);
    const QString end = twelveHourText(fields.endField(), &endSuffix);
    // The day stands at both places of %1, giving for example "03/15/2024 2:30:05 PM - 03/15/2024
    // 2:45:00 PM".
    return QStringLiteral("%1 %2 %3 - %1 %4 %5").arg(day, start, startSuffix, end, endSuffix);
}
