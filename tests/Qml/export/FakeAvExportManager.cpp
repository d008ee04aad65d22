/*
 * Records the calls an export window makes instead of exporting anything. Each instance enters a
 * process-wide registry when constructed and leaves it when destroyed, which is how a test finds
 * the manager a window created. The two recording methods append a map to m_calls and emit
 * called(); progress and result signals are left for the test to emit.
 */
#include "FakeAvExportManager.h"

#include <QVariantMap>

namespace {
QList<FakeAvExportManager*>& registry()
{
    static QList<FakeAvExportManager*> managers;
    return managers;
}

// Turns the channel numbers into a list of variants, which QML reads as an ordinary array:
// channels 0 and 2 become [0, 2].
QVariantList numbers(const QList<int>& list)
{
    QVariantList result;
    for (int value : list)
        result.append(value);
    return result;
}
} // namespace

FakeAvExportManager::FakeAvExportManager(QObject* parent)
    : QObject(parent)
{
    registry().append(this);
}

FakeAvExportManager::~FakeAvExportManager()
{
    registry().removeAll(this);
}

QList<FakeAvExportManager*> FakeAvExportManager::instances()
{
    // Returns a copy of the list, so managers created or destroyed later do not change what the
    // caller holds. The pointers themselves are not kept alive.
    return registry();
}

void FakeAvExportManager::startExportAsync(const QList<QObject*>& files, const QList<int>& channelsVideo,
                                           const QList<int>& channelsAudio, const QString& outputDirectory,
                                           bool combineFiles, bool combineChannels, bool mp4)
{
    QVariantList fileList;
    for (QObject* file : files)
        fileList.append(QVariant::fromValue(file));
    // Appended before the signal, so a handler of called() already finds this entry last in calls.
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("startExportAsync")},
                               {QStringLiteral("files"), fileList},
                               {QStringLiteral("video"), numbers(channelsVideo)},
                               {QStringLiteral("audio"), numbers(channelsAudio)},
                               {QStringLiteral("location"), outputDirectory},
                               {QStringLiteral("combineFiles"), combineFiles},
                               {QStringLiteral("combineChannels"), combineChannels},
                               {QStringLiteral("mp4"), mp4}});
    emit called();
}

void FakeAvExportManager::openFolder(const QString& path)
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("openFolder")},
                               {QStringLiteral("location"), path}});
    emit called();
}

void FakeAvExportManager::setFfmpegMissing(bool missing, const QString& message)
{
    // Both fields change before the one signal their properties share, so a binding never sees the
    // new flag with the old message.
    m_ffmpegMissing = missing;
    m_ffmpegMessage = message;
    emit ffmpegMissingChanged();
}
