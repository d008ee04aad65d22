/*
 * Reads the search criteria from a request and tests recordings against them. fromRequest
 * overwrites defaults just where a member is present with the right type; matches then requires
 * each criterion that is set to hold.
 */
#include "SimFileFilter.h"

SimFileFilter SimFileFilter::fromRequest(SimFields& body)
{
    SimFileFilter filter;
    body.dateTime("startTime", &filter.startTime);
    body.dateTime("endTime", &filter.endTime);
    bson_t document;
    if (body.document("filter", &document)) {
        SimFields fields(&document, QStringLiteral("filter"));
        fields.string("dvrName", &filter.dvrName);
        fields.string("driverName", &filter.driverName);
        fields.string("description", &filter.description);
        fields.int32("classId", &filter.classId);
        fields.boolean("searchAccel", &filter.searchAccel);
        fields.boolean("searchDriver", &filter.searchDriver);
        fields.boolean("searchSpeed", &filter.searchSpeed);
        fields.boolean("includeParking", &filter.includeParking);
        fields.int32("firstResult", &filter.firstResult);
        fields.int32("rpp", &filter.rowsPerPage);
        // Notes from the sub-document are passed up so they reach the log with the body's; a wrong
        // type then reads like "GetFileList: filter: ...".
        for (const QString& note : fields.notes())
            body.note(note);
    }
    return filter;
}

// Only the start time of a recording is compared with the window, both ends included: for 10:00 to
// 11:00 a start at 11:00 matches and one at 09:59 does not. Names must match exactly, the
// description may be any part in any case. Paging plays no role here. includeParking is false when
// the request omits it, which leaves out recordings made with the ignition off.
bool SimFileFilter::matches(const SimRecording& recording) const
{
    if (startTime.isValid() && recording.startTime < startTime)
        return false;
    if (endTime.isValid() && recording.startTime > endTime)
        return false;
    if (!dvrName.isEmpty() && recording.vehicle != dvrName)
        return false;
    if (!driverName.isEmpty() && recording.driver != driverName)
        return false;
    if (!description.isEmpty() && !recording.description.contains(description, Qt::CaseInsensitive))
        return false;
    if (classId != -1 && !recording.classificationIds.contains(classId))
        return false;
    // Parked means recorded with the ignition off.
    if (!includeParking && !recording.ignitionOn)
        return false;
    // Several event kinds ticked ask for recordings with any of them.
    if (searchAccel || searchDriver || searchSpeed) {
        const bool wanted = (searchAccel && recording.hasAccelEvent)
            || (searchDriver && recording.hasDriverEvent)
            || (searchSpeed && recording.hasSpeedEvent);
        if (!wanted)
            return false;
    }
    return true;
}
