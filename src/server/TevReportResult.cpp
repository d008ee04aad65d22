/*
 * Passes on the parent; the counts start from the header's initialisers.
 */
#include "TevReportResult.h"

TevReportResult::TevReportResult(QObject* parent)
    : QObject(parent)
{
}
