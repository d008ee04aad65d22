/*
 * Carries the values of one track point, which are fixed at construction: there are no setters,
 * which is what lets the properties be CONSTANT.
 */
#pragma once

#include <QDateTime>
#include <QObject>

/// One GPS point of a recording's track, as recorded with a key frame.
class GpsLocation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime timestamp READ getTimestamp CONSTANT)
    Q_PROPERTY(qint32 direction READ getDirection CONSTANT)
    Q_PROPERTY(double latitude READ getLatitude CONSTANT)
    Q_PROPERTY(double longitude READ getLongitude CONSTANT)
    Q_PROPERTY(float speed READ getSpeed CONSTANT)

public:
    explicit GpsLocation(QObject* parent = nullptr);
    // Leave parent null for a point that is to change threads: Qt refuses moveToThread() on an
    // object with a parent, and GpsIndexJob::collect() moves each point it makes.
    GpsLocation(const QDateTime& timestamp, qint32 direction, double latitude, double longitude,
                float speed, QObject* parent = nullptr);
    /// A point without parent holding other's values.
    GpsLocation(const GpsLocation& other);

    QDateTime getTimestamp() const { return m_timestamp; }
    qint32 getDirection() const { return m_direction; }
    double getLatitude() const { return m_latitude; }
    double getLongitude() const { return m_longitude; }
    float getSpeed() const { return m_speed; }

private:
    // Invalid in a default-built point, whose 0.0, 0.0 position alone would pass for a real one.
    QDateTime m_timestamp;
    qint32 m_direction = 0;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    float m_speed = 0.0f;
};
