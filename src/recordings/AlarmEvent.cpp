/*
 * Builds alarm events, blank or copied field by field, since QObject itself cannot be copied.
 */
#include "AlarmEvent.h"

AlarmEvent::AlarmEvent(QObject* parent)
    : QObject(parent)
{
}

AlarmEvent::AlarmEvent(AlarmEvent& other)
    : QObject(other.parent())
    , m_type(other.m_type)
    , m_startTime(other.m_startTime)
    , m_endTime(other.m_endTime)
    , m_value(other.m_value)
{
}

AlarmEvent::~AlarmEvent() = default;
