/*
 * Passes the parent to QObject; the fields start from their defaults in the class.
 */
#include "TevStatus.h"

TevStatus::TevStatus(QObject* parent)
    : QObject(parent)
{
}
