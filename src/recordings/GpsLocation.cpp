/*
 * Builds track points from given values or from another point.
 */
#include "GpsLocation.h"

GpsLocation::GpsLocation(QObject* parent)
    : QObject(parent)
{
}

GpsLocation::GpsLocation(const QDateTime& timestamp, qint32 direction, double latitude,
                         double longitude, float speed, QObject* parent)
    : QObject(parent)
    , m_timestamp(timestamp)
    , m_direction(direction)
    , m_latitude(latitude)
    , m_longitude(longitude)
    , m_speed(speed)
{
}

// QObject's own state is not copied: the copy belongs to the thread that makes it, even when other
// was moved elsewhere.
GpsLocation::GpsLocation(const GpsLocation& other)
    : QObject(nullptr)
    , m_timestamp(other.m_timestamp)
    , m_direction(other.m_direction)
    , m_latitude(other.m_latitude)
    , m_longitude(other.m_longitude)
    , m_speed(other.m_speed)
{
}
