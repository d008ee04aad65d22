/*
 * Carries a snapshot of one vehicle's download state from C++ to QML. C++ fills it through the
 * plain setters, and QML reads it through properties declared CONSTANT, which have no notify
 * signal. A binding therefore keeps the value it first read, so the setters have to run before the
 * object is handed to QML.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

/// The download status of one vehicle; read-only in QML.
class TevStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString vehicleName READ getVehicleName CONSTANT)
    Q_PROPERTY(bool connected READ getConnected CONSTANT)
    Q_PROPERTY(QString status READ getStatus CONSTANT)
    Q_PROPERTY(bool completed READ getCompleted CONSTANT)
    Q_PROPERTY(QDateTime lastConnected READ getLastConnected CONSTANT)
    Q_PROPERTY(QDateTime lastCompleted READ getLastCompleted CONSTANT)
    Q_PROPERTY(QString firmware READ getFirmware CONSTANT)
    Q_PROPERTY(double progressLastRate READ getProgressLastRate CONSTANT)
    Q_PROPERTY(qint32 progressFilesRemaining READ getProgressFilesRemaining CONSTANT)
    Q_PROPERTY(qint64 progressProgress READ getProgressProgress CONSTANT)
    Q_PROPERTY(qint64 progressTotalDownload READ getProgressTotalDownload CONSTANT)

public:
    // With a parent, the object is deleted along with it; without one, whoever creates the object
    // or takes it over has to delete it.
    explicit TevStatus(QObject* parent = nullptr);

    QString getVehicleName() const { return m_vehicleName; }
    bool getConnected() const { return m_connected; }
    QString getStatus() const { return m_status; }
    bool getCompleted() const { return m_completed; }
    QDateTime getLastConnected() const { return m_lastConnected; }
    QDateTime getLastCompleted() const { return m_lastCompleted; }
    QString getFirmware() const { return m_firmware; }
    double getProgressLastRate() const { return m_progressLastRate; }
    qint32 getProgressFilesRemaining() const { return m_progressFilesRemaining; }
    qint64 getProgressProgress() const { return m_progressProgress; }
    qint64 getProgressTotalDownload() const { return m_progressTotalDownload; }

    // The setters emit nothing, and being neither slots nor invokable they cannot be called from
    // QML.
    void setVehicleName(const QString& value) { m_vehicleName = value; }
    void setConnected(bool value) { m_connected = value; }
    void setStatus(const QString& value) { m_status = value; }
    void setCompleted(bool value) { m_completed = value; }
    void setLastConnected(const QDateTime& value) { m_lastConnected = value; }
    void setLastCompleted(const QDateTime& value) { m_lastCompleted = value; }
    void setFirmware(const QString& value) { m_firmware = value; }
    void setProgressLastRate(double value) { m_progressLastRate = value; }
    void setProgressFilesRemaining(qint32 value) { m_progressFilesRemaining = value; }
    void setProgressProgress(qint64 value) { m_progressProgress = value; }
    void setProgressTotalDownload(qint64 value) { m_progressTotalDownload = value; }

private:
    QString m_vehicleName;
    bool m_connected = false;
    QString m_status;
    bool m_completed = false;
    // Both times are invalid, not some early date, until set; test isValid() before formatting or
    // comparing them.
    QDateTime m_lastConnected;
    QDateTime m_lastCompleted;
    QString m_firmware;
    // The progress values are stored as given, with no range check and no tie between them. They
    // start at 0, so a reader that computes a fraction from the total has to test it before
    // dividing.
    double m_progressLastRate = 0;
    qint32 m_progressFilesRemaining = 0;
    // 64 bits wide, because a qint32 like the file count ends at 2147483647.
    qint64 m_progressProgress = 0;
    qint64 m_progressTotalDownload = 0;
};
