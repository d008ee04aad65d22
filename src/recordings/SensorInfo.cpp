/*
 * Constructs sensor descriptions, with a hand-written copy because QObject itself cannot be
 * copied.
 */
#include "SensorInfo.h"

SensorInfo::SensorInfo(QObject* parent)
    : QObject(parent)
{
}

SensorInfo::SensorInfo(SensorInfo& other)
    : QObject(other.parent())
    , m_name(other.m_name)
    , m_shortName(other.m_shortName)
    , m_alarm(other.m_alarm)
{
}

SensorInfo::~SensorInfo() = default;
