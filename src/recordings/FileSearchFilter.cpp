/*
 * Fills, copies and partly resets the search criteria. Each setter passes its value through one
 * helper that writes only on a difference, and clear() goes through those setters too. Nothing is
 * signalled on a change, so code that holds a filter has to read it again.
 */
#include "FileSearchFilter.h"

namespace {
template<typename T>
void assignIfChanged(T& member, const T& value)
{
    // Needs only operator== of the type. Equal need not mean identical: 12:00 UTC equals 14:00 at
    // UTC+2, so setting one over the other keeps the stored time zone, and an empty string set
    // over a null one leaves it null.
    if (!(member == value))
        member = value;
}
}

FileSearchFilter::FileSearchFilter(QObject* parent)
    : QObject(parent)
{
}

// The parent is not taken from other: without one given, the caller owns the copy. A field added
// to the class must be added here too, or copies silently get its default.
FileSearchFilter::FileSearchFilter(const FileSearchFilter& other, QObject* parent)
    : QObject(parent)
    , m_startTime(other.m_startTime)
    , m_endTime(other.m_endTime)
    , m_dvrName(other.m_dvrName)
    , m_unitId(other.m_unitId)
    , m_driverName(other.m_driverName)
    , m_channels(other.m_channels)
    , m_classificationId(other.m_classificationId)
    , m_recordType(other.m_recordType)
    , m_description(other.m_description)
    , m_searchAccelEvents(other.m_searchAccelEvents)
    , m_searchDriverEvents(other.m_searchDriverEvents)
    , m_searchSpeedEvents(other.m_searchSpeedEvents)
    , m_includeParkingFiles(other.m_includeParkingFiles)
{
}

void FileSearchFilter::clear()
{
    // The values from here on match the member initialisers in the header; change both together.
    setClassificationId(-1);
    setRecordType(-1);
    setSearchAccelEvents(false);
    setSearchDriverEvents(false);
    setSearchSpeedEvents(false);
    setIncludeParkingFiles(false);
}

void FileSearchFilter::setStartTime(const QDateTime& value) { assignIfChanged(m_startTime, value); }
void FileSearchFilter::setEndTime(const QDateTime& value) { assignIfChanged(m_endTime, value); }
void FileSearchFilter::setDvrName(const QString& value) { assignIfChanged(m_dvrName, value); }
void FileSearchFilter::setUnitId(const QString& value) { assignIfChanged(m_unitId, value); }
void FileSearchFilter::setDriverName(const QString& value) { assignIfChanged(m_driverName, value); }
void FileSearchFilter::setChannels(const QStringList& value) { assignIfChanged(m_channels, value); }
void FileSearchFilter::setClassificationId(qint32 value) { assignIfChanged(m_classificationId, value); }
void FileSearchFilter::setRecordType(qint32 value) { assignIfChanged(m_recordType, value); }
void FileSearchFilter::setDescription(const QString& value) { assignIfChanged(m_description, value); }
void FileSearchFilter::setSearchAccelEvents(bool value) { assignIfChanged(m_searchAccelEvents, value); }
void FileSearchFilter::setSearchDriverEvents(bool value) { assignIfChanged(m_searchDriverEvents, value); }
void FileSearchFilter::setSearchSpeedEvents(bool value) { assignIfChanged(m_searchSpeedEvents, value); }
void FileSearchFilter::setIncludeParkingFiles(bool value) { assignIfChanged(m_includeParkingFiles, value); }
