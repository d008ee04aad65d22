/*
 * Puts a new report request into the same default state that a later reset() gives it.
 */
#include "TevReportFilter.h"

TevReportFilter::TevReportFilter(QObject* parent)
    : QObject(parent)
{
    reset();
}

void TevReportFilter::reset()
{
    m_classificationId = -1;
    m_reportType = FullDetail;
    m_rankingField = Unranked;
    m_rankFilter = AllRanks;
    m_dvrName.clear();
    m_driverName.clear();
    m_description.clear();
}
