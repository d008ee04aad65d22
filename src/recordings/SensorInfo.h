/*
 * Holds a sensor's two names and alarm flag as plain values that QML can read as properties. The
 * properties are CONSTANT and have no change signal, so the setters belong before QML first reads
 * them: a binding would not notice a later change.
 */
#pragma once

#include <QObject>
#include <QString>

/// One sensor input defined in a recording's header.
class SensorInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ getName CONSTANT)
    Q_PROPERTY(QString ShortName READ getShortName CONSTANT)
    Q_PROPERTY(bool Alarm READ getAlarm CONSTANT)

public:
    explicit SensorInfo(QObject* parent = nullptr);
    /// Takes other's values and its parent.
    SensorInfo(SensorInfo& other);
    ~SensorInfo() override;

    QString getName() const { return m_name; }
    QString getShortName() const { return m_shortName; }
    bool getAlarm() const { return m_alarm; }
    void setName(const QString& name) { m_name = name; }
    void setShortName(const QString& shortName) { m_shortName = shortName; }
    void setAlarm(bool alarm) { m_alarm = alarm; }

private:
    QString m_name;
    QString m_shortName;
    bool m_alarm = false;
};
