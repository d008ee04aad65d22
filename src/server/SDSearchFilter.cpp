/*
 * Puts the filter back to its starting values and stores the name together with the flag saying
 * that one was written.
 */
#include "SDSearchFilter.h"

SDSearchFilter::SDSearchFilter(QObject* parent)
    : QObject(parent)
{
    clear();
}

void SDSearchFilter::clear()
{
    m_dvrName.clear();
    m_dvrNameSet = false;
    m_startTime = QDateTime();
    m_endTime = QDateTime();
    m_status = -1;
    m_firstResult = 1;
}

void SDSearchFilter::setDvrName(const QString& value)
{
    m_dvrName = value;
    m_dvrNameSet = true;
}
