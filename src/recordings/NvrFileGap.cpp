/*
 * Constructs gaps, either empty or as copies whose parent the caller chooses.
 */
#include "NvrFileGap.h"

NvrFileGap::NvrFileGap(QObject* parent)
    : QObject(parent)
{
}

NvrFileGap::NvrFileGap(const NvrFileGap& other, QObject* parent)
    : QObject(parent)
    , m_startTime(other.m_startTime)
    , m_endTime(other.m_endTime)
    , m_position(other.m_position)
{
}
