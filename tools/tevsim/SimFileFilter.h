#pragma once

#include "SimFields.h"
#include "SimRecording.h"

#include <QDateTime>
#include <QString>

/// The search of "GetFileList" and "GetRecordDays": the time window in the body,
/// the rest in its "filter" document. Unset criteria match everything.
struct SimFileFilter
{
    QDateTime startTime;
    QDateTime endTime;
    QString dvrName;
    QString driverName;
    QString description;
    qint32 classId = -1;
    bool searchAccel = false;
    bool searchDriver = false;
    bool searchSpeed = false;
    bool includeParking = false;
    /// Paging of the list, 0-based; absent in the program's requests (all rows).
    qint32 firstResult = 0;
    qint32 rowsPerPage = 0;

    static SimFileFilter fromRequest(SimFields& body);
    bool matches(const SimRecording& recording) const;
};
