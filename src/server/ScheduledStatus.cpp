/*
 * Turns a status number into a translated text: 0 to 4 have one each, and any other number, such
 * as -1 or 5, gives "None".
 */
#include "ScheduledStatus.h"

ScheduledStatus::ScheduledStatus(QObject* parent)
    : QObject(parent)
{
}

QString ScheduledStatus::statusToString(int status)
{
    switch (status) {
    case 0:
        return tr("Scheduled");
    case 1:
        return tr("Downloaded");
    case 2:
        return tr("No Video");
    case 3:
        return tr("In Progress");
    case 4:
        return tr("Request Failed");
    default:
        return tr("None");
    }
}
