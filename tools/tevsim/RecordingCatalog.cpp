/*
 * Turns recording files on disk into a list of entries with Windows-style server paths and finds
 * them again by path, name or filter. Every entry comes in through add, which scan calls for each
 * file found. The hash maps a normalized server path to a position in the list, so entries must
 * keep their positions, and every lookup must normalize its path the same way as add.
 */
#include "RecordingCatalog.h"

#include "AlarmEvent.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

int RecordingCatalog::scan(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.nvr")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // The directory iterator promises no order. Sorting makes the list the same on each run and
    // settles which of two files with the same server path is taken, since add refuses the second.
    std::sort(paths.begin(), paths.end());
    int taken = 0;
    for (const QString& path : paths) {
        if (add(path))
            ++taken;
    }
    return taken;
}

// Replaces everything but ASCII letters, digits, '-', '_' and blank, so a vehicle name cannot add
// path separators: "AB/12:x" becomes "AB_12_x". A name that is empty or all blanks becomes
// "Unknown".
QString RecordingCatalog::safeFolderName(const QString& vehicle)
{
    QString name;
    for (const QChar c : vehicle) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char(' ');
        name.append(plain ? c : QLatin1Char('_'));
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

bool RecordingCatalog::add(const QString& localPath, QString* error)
{
    NvrPlaybackFile file(localPath, NvrPlaybackFile::Local);
    // The getters below read what this call parsed, so it must come first. A valid start time is
    // the test for being a recording.
    file.ParseFileHeader(false);
    if (!file.getStartTime().isValid()) {
        if (error)
            *error = QStringLiteral("%1 has no recording name").arg(localPath);
        return false;
    }
    const NvrFileHeader* header = file.getFileHeader();
    SimRecording recording;
    recording.localPath = QFileInfo(localPath).absoluteFilePath();
    recording.fileName = file.FileName();
    recording.vehicle = header->getVehicleNumber();
    recording.driver = header->getDriverName();
    recording.description = header->getClassificationDescription();
    recording.firmware = header->getAppVersion();
    recording.location = QStringLiteral("D:\\Recordings\\") + safeFolderName(recording.vehicle);
    recording.serverPath = recording.location + QLatin1Char('\\') + recording.fileName;
    recording.startTime = file.getStartTime();
    recording.endTime = file.getEndTime();
    recording.fileSize = QFileInfo(localPath).size();
    for (const ClassificationEntry& entry : header->classificationEntries)
        recording.classificationIds.append(entry.id);
    // The file's own flags are the starting values; the alarms counted below can set further flags
    // but do not clear one.
    recording.ignitionOn = file.getIgnitionOn();
    recording.hasAccelEvent = file.getHasAccelEvent();
    recording.hasDriverEvent = file.getHasDriverEvent();
    recording.hasSpeedEvent = file.getHasSpeedEvent();
    for (const AlarmEvent* alarm : header->alarmEventList()) {
        switch (alarm->getType()) {
        case AlarmEvent::HighSpeed:
            ++recording.speedEvents;
            recording.hasSpeedEvent = true;
            break;
        // Both sensor types add to the same counter and flag.
        case AlarmEvent::GSensor:
        case AlarmEvent::FatalGSensor:
            ++recording.accelEvents;
            recording.hasAccelEvent = true;
            break;
        case AlarmEvent::PanicButton:
            ++recording.buttonEvents;
            recording.hasDriverEvent = true;
            break;
        default:
            break;
        }
    }
    const QString key = normalizedPath(recording.serverPath);
    // Two local files collide when their recording name and cleaned vehicle folder agree, even if
    // they lie in different local folders. The first one stays.
    if (m_byPath.contains(key)) {
        if (error)
            *error = QStringLiteral("%1 is already listed").arg(recording.serverPath);
        return false;
    }
    // The size before the append is the index the new entry will get: with three entries stored,
    // the fourth gets index 3.
    m_byPath.insert(key, m_recordings.size());
    m_recordings.append(recording);
    return true;
}

QList<SimRecording> RecordingCatalog::matching(const SimFileFilter& filter) const
{
    QList<SimRecording> found;
    for (const SimRecording& recording : m_recordings) {
        if (filter.matches(recording))
            found.append(recording);
    }
    // Oldest first; the server path decides between equal start times, so the order does not
    // depend on when entries were added.
    std::stable_sort(found.begin(), found.end(), [](const SimRecording& a, const SimRecording& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.serverPath < b.serverPath;
    });
    return found;
}

// Letter case is kept, so lookups are case-sensitive.
QString RecordingCatalog::normalizedPath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == QLatin1Char('/'))
            c = QLatin1Char('\\');
        // Compares with the output built so far, after '/' was folded, so mixed runs such as "/\"
        // shrink to one separator too.
        if (c == QLatin1Char('\\') && out.endsWith(QLatin1Char('\\')))
            continue;
        out.append(c);
    }
    return out;
}

// The pointer leads into the list, so do not keep it across a later add.
const SimRecording* RecordingCatalog::find(const QString& serverPath) const
{
    const auto it = m_byPath.constFind(normalizedPath(serverPath));
    return it == m_byPath.constEnd() ? nullptr : &m_recordings.at(*it);
}

// Gives write access to the stored entry. Changing its serverPath would not update the hash, and
// the entry would still be found under the old path.
SimRecording* RecordingCatalog::find(const QString& serverPath)
{
    const auto it = m_byPath.constFind(normalizedPath(serverPath));
    return it == m_byPath.constEnd() ? nullptr : &m_recordings[*it];
}

bool RecordingCatalog::holdsFileName(const QString& fileName) const
{
    return std::any_of(m_recordings.cbegin(), m_recordings.cend(),
                       [&](const SimRecording& r) { return r.fileName == fileName; });
}
