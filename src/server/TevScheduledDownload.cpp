/*
 * Turns the status number into text and recovers a recording's times from its file name.
 */
#include "TevScheduledDownload.h"

#include "ScheduledStatus.h"

#include <QStringList>

TevScheduledDownload::TevScheduledDownload(QObject* parent)
    : QObject(parent)
{
}

QString TevScheduledDownload::getStatusString() const
{
    return ScheduledStatus::statusToString(m_status);
}

void TevScheduledDownload::parseFileTimes()
{
    if (m_status != 1)
        return;
    // Searching from the end keeps dashes in folder names out of the split.
    const int slash = m_filePath.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return;
    const QStringList parts = m_filePath.mid(slash).split(QLatin1Char('-'));
    // Part 3 must be exactly six characters, so an extension needs another dash before it.
    if (parts.size() < 4 || parts.at(1).size() != 6 || parts.at(2).size() != 6 || parts.at(3).size() != 6)
        return;
    auto number = [](const QString& part, int at) { return part.midRef(at, 2).toInt(); };
    // For "\cam-240315-101500-103000-1.avi" this gives 15 March 2024, from 10:15:00 to 10:30:00.
    const QDate date(2000 + number(parts.at(1), 0), number(parts.at(1), 2), number(parts.at(1), 4));
    const QTime start(number(parts.at(2), 0), number(parts.at(2), 2), number(parts.at(2), 4));
    const QTime end(number(parts.at(3), 0), number(parts.at(3), 2), number(parts.at(3), 4));
    m_fileStartTime = QDateTime(date, start, Qt::LocalTime);
    m_fileEndTime = QDateTime(date, end, Qt::LocalTime);
}
