#pragma once

#include "SimRecording.h"

#include <QDateTime>
#include <QList>
#include <QString>

/// The scheduled downloads of this run, in memory: a downloaded row for every
/// recording served at start, then what clients add and remove.
class SimScheduleBook
{
public:
    struct Row
    {
        QString vehicle;
        QDateTime startTime;
        QDateTime endTime;
        qint32 status = 0;   ///< 0 scheduled, 1 downloaded
        QString path;        ///< server path of a downloaded row
    };

    struct Query
    {
        bool byVehicle = false;
        QString vehicle;
        QDateTime startTime;
        QDateTime endTime;
        qint32 status = -1;
        qint32 firstResult = 0;   ///< 0-based index of the first row wanted
        qint32 rowsPerPage = 0;   ///< 0 or less: all rows
    };

    void seed(const QList<SimRecording>& recordings);
    void add(const Row& row);
    /// Removes the rows equal to the given one; returns how many.
    int remove(const Row& row);
    /// The page wanted and, in *total, the number of rows that match.
    QList<Row> page(const Query& query, int* total) const;

private:
    QList<Row> m_rows;
};
