#pragma once

#include "NvrFileHeader.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

namespace FuzzTargets {

inline void readHeaderValues(NvrFileHeader& header)
{
    header.getSerialNumber().size();
    header.getDriverIDNumber().size();
    header.getOriginalFilename().size();
    header.getAppVersion().size();
    header.getClassificationString();
    for (SensorInfo* sensor : header.sensorList())
        sensor->getName().size();
    for (AlarmEvent* alarm : header.alarmEventList()) {
        alarm->getStartTime().toMSecsSinceEpoch();
        alarm->getEndTime().isValid();
        alarm->getValue().toString();
    }
}

/// One input as the first bytes of a recording, read as the recording model and the
/// folder scanner read them (a full and a quick read), then copied and read again.
/// Returns whether the header came out valid.
inline bool runNvrFileHeader(const QByteArray& input)
{
    NvrFileHeader header;
    header.ReadFileHeader(input, false);
    readHeaderValues(header);
    NvrFileHeader copy(header);
    readHeaderValues(copy);
    // A second read replaces the sensors and alarms of the first.
    header.ReadFileHeader(input, false);
    readHeaderValues(header);

    NvrFileHeader quick;
    quick.ReadFileHeader(input, true);
    return header.headerValid;
}

} // namespace FuzzTargets
