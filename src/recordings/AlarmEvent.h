#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariant>

/// One alarm event from a recording's header.
class AlarmEvent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TamsilAlarmType type READ getType CONSTANT)
    Q_PROPERTY(QDateTime startTime READ getStartTime CONSTANT)
    Q_PROPERTY(QDateTime endTime READ getEndTime CONSTANT)
    Q_PROPERTY(QVariant value READ getValue CONSTANT)

public:
    /// Alarm kinds. The header stores the recorder's number as received, also when
    /// it names no enumerator; the fixed underlying type keeps every int valid.
    enum TamsilAlarmType : int {
        None = 0,
        CameraBlock = 3,
        VideoLoss = 4,
        PanicButton = 6,
        InputSensor = 7,
        Voltage = 8,
        GSensor = 9,
        GpsError = 10,
        HighSpeed = 13,
        HddError = 14,
        HighTemperature = 15,
        FatalGSensor = 16,
        MotionDetect = 22,
        TireEvent = 23,
        UncleanShutdown = 24,
        PedestrianWarning = 25,
        LaneDeparture = 26,
        ForwardCollisionWarning = 27,
        HeadwayWarning = 28
    };
    Q_ENUM(TamsilAlarmType)

    explicit AlarmEvent(QObject* parent = nullptr);
    /// Takes other's values and its parent.
    AlarmEvent(AlarmEvent& other);
    ~AlarmEvent() override;

    TamsilAlarmType getType() const { return m_type; }
    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    /// For InputSensor, the index of the sensor input.
    QVariant getValue() const { return m_value; }
    void setType(int type) { m_type = TamsilAlarmType(type); }
    void setStartTime(const QDateTime& time) { m_startTime = time; }
    void setEndTime(const QDateTime& time) { m_endTime = time; }
    void setValue(const QVariant& value) { m_value = value; }

private:
    TamsilAlarmType m_type = None;
    QDateTime m_startTime;
    QDateTime m_endTime;
    QVariant m_value;
};
