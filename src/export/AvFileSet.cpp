/*
 * Gathers recordings into one set while keeping their summed duration and checking that they can
 * be joined. A candidate passes the length and frame rate checks before it is appended; the first
 * recording may skip both. Appended recordings belong to the set and are released with it, while a
 * refused one is left to the caller. The set's name spans the first to the last recording, so
 * recordings must be added in time order.
 */
#include "AvFileSet.h"

#include "ExportNames.h"
#include "LogManager.h"
#include "NvrPlaybackFile.h"

AvFileSet::AvFileSet(int maxLength, bool combineChannels, QObject* parent)
    : QObject(parent)
    , m_maxLength(maxLength)
    , m_combineChannels(combineChannels)
{
}

AvFileSet::~AvFileSet()
{
    for (NvrPlaybackFile* file : qAsConst(m_files))
        file->deleteLater();
}

bool AvFileSet::compareFps(NvrPlaybackFile* first, NvrPlaybackFile* other)
{
    const QHash<int, int> a = first->getChannelFpsHash();
    const QHash<int, int> b = other->getChannelFpsHash();
    if (a.size() != b.size()) {
        LogManager::writeDebug(QStringLiteral("Channel count mismatch"), LogManager::Application);
        return false;
    }
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        // A channel absent from the other recording reads as 0, so it differs from any nonzero
        // rate.
        const int theirs = b.value(it.key(), 0);
        if (it.value() != theirs) {
            LogManager::writeDebug(QStringLiteral("Channel fps mismatch: %1, %2").arg(it.value()).arg(theirs),
                                   LogManager::Application);
            return false;
        }
    }
    return true;
}

bool AvFileSet::fileAllowed(NvrPlaybackFile* file)
{
    // Reaching the limit already refuses: with a limit of 600, 300 + 300 does not fit.
    if (m_duration + file->getDuration() >= m_maxLength) {
        LogManager::writeDebug(QStringLiteral("Max length reached, file cannot be combined"), LogManager::Application);
        return false;
    }
    // Comparing with the first recording is enough, since those accepted here all matched it.
    if (m_files.isEmpty() || compareFps(m_files.first(), file)) {
        LogManager::writeDebug(QStringLiteral("File can be combined"), LogManager::Application);
        return true;
    }
    LogManager::writeDebug(QStringLiteral("FPS mismatch, file cannot be combined"), LogManager::Application);
    return false;
}

void AvFileSet::append(NvrPlaybackFile* file)
{
    file->ParseFileHeader(true);
    m_files.append(file);
    m_duration += int(file->getDuration());
}

bool AvFileSet::addFile(NvrPlaybackFile* file)
{
    if (!fileAllowed(file))
        return false;
    append(file);
    return true;
}

void AvFileSet::addFirstFile(NvrPlaybackFile* file)
{
    append(file);
}

QString AvFileSet::getFileName() const
{
    if (m_files.isEmpty())
        return QString();
    const NvrPlaybackFile* first = m_files.first();
    const NvrPlaybackFile* last = m_files.last();
    // The end carries no date, so a set running past midnight shows an end time smaller than its
    // start.
    return ExportNames::safeName(first->getVehicleNumberString()) + QLatin1Char('-')
        + first->getStartTime().toString(QStringLiteral("yyMMdd-HHmmss"))
        + last->getEndTime().toString(QStringLiteral("-HHmmss")) + QStringLiteral(".nvr");
}
