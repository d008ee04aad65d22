/*
 * Carries one row's names, rank and three event counts, and derives the total from the counts. The
 * setters are ordinary C++ methods, neither slots nor invokable, so QML cannot call them. Because
 * the properties are CONSTANT, QML may read a value once and keep it, so a row has to be filled
 * before QML sees it.
 */
#pragma once

#include <QObject>
#include <QString>

/// One row of an event report; filled by the protocol, read-only in QML.
class TevReportResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dvrName READ getDvrName CONSTANT)
    Q_PROPERTY(QString driverName READ getDriverName CONSTANT)
    Q_PROPERTY(qint32 rank READ getRank CONSTANT)
    Q_PROPERTY(qint32 speedEvents READ getSpeedEvents CONSTANT)
    Q_PROPERTY(qint32 accelEvents READ getAccelEvents CONSTANT)
    Q_PROPERTY(qint32 buttonEvents READ getButtonEvents CONSTANT)
    Q_PROPERTY(qint32 allEvents READ getAllEvents CONSTANT)

public:
    explicit TevReportResult(QObject* parent = nullptr);

    QString getDvrName() const { return m_dvrName; }
    QString getDriverName() const { return m_driverName; }
    qint32 getRank() const { return m_rank; }
    qint32 getSpeedEvents() const { return m_speedEvents; }
    qint32 getAccelEvents() const { return m_accelEvents; }
    qint32 getButtonEvents() const { return m_buttonEvents; }
    /// Computed at every read, never stored.
    qint32 getAllEvents() const { return m_speedEvents + m_accelEvents + m_buttonEvents; }

    void setDvrName(const QString& value) { m_dvrName = value; }
    void setDriverName(const QString& value) { m_driverName = value; }
    void setRank(qint32 value) { m_rank = value; }
    // Each of the three count setters also changes getAllEvents(): counts of 2, 3 and 1 give 6.
    void setSpeedEvents(qint32 value) { m_speedEvents = value; }
    void setAccelEvents(qint32 value) { m_accelEvents = value; }
    void setButtonEvents(qint32 value) { m_buttonEvents = value; }

private:
    QString m_dvrName;
    QString m_driverName;
    qint32 m_rank = 0;
    // Starting from zero makes the total of an unfilled row 0.
    qint32 m_speedEvents = 0;
    qint32 m_accelEvents = 0;
    qint32 m_buttonEvents = 0;
};
