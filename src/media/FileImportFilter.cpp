/*
 * Copies the filter's properties into a detached Criteria and tests recordings against such a
 * copy.
 */
#include "FileImportFilter.h"

#include "NvrPlaybackFile.h"

FileImportFilter::FileImportFilter(QObject* parent)
    : QObject(parent)
{
}

FileImportFilter::Criteria FileImportFilter::criteria() const
{
    // A property added to the class must be copied here too, or takes() sees its default value.
    Criteria c;
    c.importType = importType;
    c.importPath = importPath;
    c.startTime = startTime;
    c.endTime = endTime;
    c.fileList = fileList;
    c.importAccelEvents = importAccelEvents;
    c.importDriverEvents = importDriverEvents;
    c.importSensorEvents = importSensorEvents;
    c.importSpeedEvents = importSpeedEvents;
    c.includeParkingFiles = includeParkingFiles;
    return c;
}

bool FileImportFilter::Criteria::takes(const NvrPlaybackFile& file) const
{
    // For a preview selection the list of names alone decides; times, events and parking are not
    // looked at.
    if (importType == PreviewFiles)
        return fileList.contains(file.FileName(), Qt::CaseSensitive);

    if (!includeParkingFiles && !file.getIgnitionOn())
        return false;
    if (importType == EventFiles) {
        // One chosen kind of event is enough. With no kind chosen, no file passes.
        const bool event = (importAccelEvents && file.getHasAccelEvent())
            || (importDriverEvents && file.getHasDriverEvent())
            || (importSensorEvents && file.getHasSensorEvent())
            || (importSpeedEvents && file.getHasSpeedEvent());
        if (!event)
            return false;
    }
    // Only the start is tested, both ends included; the end may lie outside.
    if (!startTime.isNull() && !endTime.isNull()) {
        // With limits 10:00 and 11:00, a file that runs from 11:00 to 11:05 is taken. If either
        // limit is null, times are not tested.
        const QDateTime start = file.getStartTime();
        if (!start.isValid() || start < startTime || start > endTime)
            return false;
    }
    return true;
}
