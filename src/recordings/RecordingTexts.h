#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class SensorInfo;

/// The display texts and colours of a recording's decoded name, apart from the
/// recording model that holds the values.
class RecordingTexts
{
public:
    /// "ddd MMM d yyyy"; empty for an invalid time.
    static QString dateText(const QDateTime& time);
    /// "hh:mm:ss"; empty for an invalid time.
    static QString clockText(const QDateTime& time);
    /// The resolution character k1: "H" HD, "1" HalfD1, "2" CIF, "3" QCIF, "4"-"9"
    /// empty, anything else D1.
    static QString resolutionText(char code);
    /// "External" and "Internal" for driver events 4 and 5, joined by ", "; "None"
    /// when there is none.
    static QString driverEventsText(const QList<qint32>& events);
    /// The header's names of the sensor inputs, joined by ", ", each in its colour
    /// when rich; "None" when there is none.
    static QString sensorText(const QList<qint32>& inputs, const QList<SensorInfo*>& sensors, bool rich);
    /// The times of a recording name, "M/D/YYYY h:mm:ss AM - M/D/YYYY h:mm:ss PM" with a
    /// 12-hour clock, both on the recording's date. A text that is no name of the
    /// convention's length, or does not end in ".nvr" in any letter case, comes back
    /// unchanged.
    static QString fileTimeText(const QString& name);
    /// The colour of a sensor input in rich texts.
    static QString sensorColor(int input);
};
