/*
 * Keeps the requested time window apart from the times of the file that was fetched for it. The
 * status and the path have to be set before parseFileTimes() is called, since it reads both and no
 * setter runs it. All of this belongs before QML reads the object, because CONSTANT properties
 * announce no later change. QML gets the status only as text and as the downloaded flag.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

/// One scheduled download: a time window of one vehicle whose recordings the server
/// is to fetch.
class TevScheduledDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString vehicleName READ getVehicleName CONSTANT)
    Q_PROPERTY(QDateTime startTime READ getStartTime CONSTANT)
    Q_PROPERTY(QDateTime endTime READ getEndTime CONSTANT)
    Q_PROPERTY(QString filePath READ getFilePath CONSTANT)
    Q_PROPERTY(QDateTime fileStartTime READ getFileStartTime CONSTANT)
    Q_PROPERTY(QDateTime fileEndTime READ getFileEndTime CONSTANT)
    Q_PROPERTY(QString statusString READ getStatusString CONSTANT)
    Q_PROPERTY(bool isDownloaded READ getIsDownloaded CONSTANT)

public:
    explicit TevScheduledDownload(QObject* parent = nullptr);

    /// File times from the downloaded file's name; only for status 1.
    void parseFileTimes();

    QString getVehicleName() const { return m_vehicleName; }
    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    qint32 getStatus() const { return m_status; }
    QString getFilePath() const { return m_filePath; }
    QDateTime getFileStartTime() const { return m_fileStartTime; }
    QDateTime getFileEndTime() const { return m_fileEndTime; }
    QString getStatusString() const;
    bool getIsDownloaded() const { return m_status == 1; }

    void setVehicleName(const QString& value) { m_vehicleName = value; }
    void setStartTime(const QDateTime& value) { m_startTime = value; }
    void setEndTime(const QDateTime& value) { m_endTime = value; }
    void setStatus(qint32 value) { m_status = value; }
    // Leaves file times from an earlier parse as they are.
    void setFilePath(const QString& value) { m_filePath = value; }

private:
    QString m_vehicleName;
    QDateTime m_startTime;
    QDateTime m_endTime;
    // With 0, getIsDownloaded() is false and parseFileTimes() returns at once.
    qint32 m_status = 0;
    QString m_filePath;
    // Both stay null until parseFileTimes() accepts a path; nothing else sets them.
    QDateTime m_fileStartTime;
    QDateTime m_fileEndTime;
};
