/*
 * Backs the "exportTest" object that the QML tests call. Messages pass through guardHandler into
 * one process-wide list, which takeMessages empties, and the export managers are looked up in the
 * fake's own registry. trackRecording turns a map of options into a recording plan, has the writer
 * produce the file and wraps it in a playback object.
 */
#include "ExportTestSupport.h"

#include "FakeAvExportManager.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct MessageGuard {
    // Protects messages, which any logging thread may append to; previous and installed are set
    // once by installMessageGuard.
    QMutex mutex;
    QStringList messages;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

MessageGuard& guard()
{
    static MessageGuard instance;
    return instance;
}

// Qt Quick Test's own note when another test on the same display holds the focus,
// and the animation driver's notice that appears only when the machine is loaded.
bool isToolkitNote(const QString& message)
{
    // The test's name stands in the middle of the focus note, so only its two ends are compared;
    // the animation notice must match in full.
    return (message.startsWith(QLatin1String("Test '"))
            && message.endsWith(QLatin1String("window not active after requestActivate().")))
        || message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !isToolkitNote(message)) {
        QMutexLocker lock(&guard().mutex);
        guard().messages.append(message);
    }
    if (guard().previous)
        guard().previous(type, context, message);
}

} // namespace

ExportTestSupport::ExportTestSupport(QObject* parent)
    : QObject(parent)
{
    QDir().mkpath(artifactDir());
}

QString ExportTestSupport::artifactDir() const
{
    return QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR);
}

QObject* ExportTestSupport::lastManager() const
{
    const QList<FakeAvExportManager*> managers = FakeAvExportManager::instances();
    return managers.isEmpty() ? nullptr : managers.last();
}

int ExportTestSupport::managerCount() const
{
    return FakeAvExportManager::instances().size();
}

void ExportTestSupport::installMessageGuard()
{
    // Installing twice would store guardHandler as its own predecessor, and forwarding a message
    // would then recurse without end.
    if (guard().installed)
        return;
    guard().installed = true;
    guard().previous = qInstallMessageHandler(&guardHandler);
}

QStringList ExportTestSupport::takeMessages()
{
    QMutexLocker lock(&guard().mutex);
    QStringList messages;
    messages.swap(guard().messages);
    return messages;
}

QObject* ExportTestSupport::trackRecording(const QVariantMap& options)
{
    const QDateTime start = options.value(QStringLiteral("start")).toDateTime();
    const double lat = options.value(QStringLiteral("lat"), 52.0).toDouble();
    const double lon = options.value(QStringLiteral("lon"), 4.9).toDouble();
    QList<int> noFix;
    for (const QVariant& key : options.value(QStringLiteral("noFix")).toList())
        noFix.append(key.toInt());

    NvrRecordingPlan plan;
    plan.duration = options.value(QStringLiteral("seconds"), 3).toInt();
    plan.startTime = start;
    NvrRecordingPlan::Channel channel;
    channel.fps = 5;
    channel.size = QSize(160, 90);
    plan.channels = {channel};
    plan.metadataHook = [lat, lon, noFix](NvrFrameMetadata& m, int, int frame) {
        if (!m.hasGps)
            return;
        // At 5 frames a second, frames 5 to 9 share key 1. With the default start of 52.0 they get
        // latitude 52.001, or 0, 0 when noFix contains 1. Longitude stays the same along the
        // track.
        const int key = frame / 5;
        m.gpsLat = noFix.contains(key) ? 0.0 : lat + 0.001 * key;
        m.gpsLon = noFix.contains(key) ? 0.0 : lon;
    };
    // Each call gets its own numbered folder ("1", "2", ...), so recordings with the same start
    // time cannot overwrite each other.
    const QString folder = m_recordings.filePath(QString::number(++m_written));
    QDir().mkpath(folder);
    NvrWriter writer(plan);
    const QString path = writer.writeInto(folder);
    if (path.isEmpty()) {
        qWarning("The writer failed: %s", qPrintable(writer.error()));
        return nullptr;
    }
    auto* file = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
    // The parent also keeps ownership in C++: the QML engine may garbage-collect a parentless
    // object returned from an invokable method.
    file->setParent(this);
    return file;
}
