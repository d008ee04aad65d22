/*
 * Takes an export from the QML request to its end. startExportAsync claims the program-wide slot
 * and copies the recordings, a pool job groups the copies into sets, and the exporter converts
 * these one by one. Signals from the worker thread arrive queued on this object's thread, where
 * onExportComplete starts the next set and onExportFailed drops the rest. The pool job fills
 * m_fileSets before the first set is handed over; afterwards its first entry is the set being
 * converted.
 */
#include "AvExportManager.h"

#include "AvExporter.h"
#include "AvFileSet.h"
#include "BusyTasks.h"
#include "LogManager.h"
#include "NvrPlaybackFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

QMutex environmentLock;
// Returns a bare reference, so callers hold environmentLock for as long as they use it.
ExportEnvironment& sharedEnvironment()
{
    static ExportEnvironment environment;
    return environment;
}

// One export at a time per program: ffmpeg runs and the temporary folder are shared.
std::atomic<AvExportManager*> activeManager{nullptr};

} // namespace

void AvExportManager::setDefaultEnvironment(const ExportEnvironment& environment)
{
    QMutexLocker lock(&environmentLock);
    sharedEnvironment() = environment;
}

ExportEnvironment AvExportManager::defaultEnvironment()
{
    QMutexLocker lock(&environmentLock);
    // The copy for the caller is made while the lock is still held.
    return sharedEnvironment();
}

AvExportManager::AvExportManager(QObject* parent)
    : AvExportManager(defaultEnvironment(), parent)
{
}

AvExportManager::AvExportManager(const ExportEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_exporter(new AvExporter(environment))
    , m_environment(environment)
{
    // The exporter was made without a parent, since Qt refuses to move an object that has one. The
    // destructor therefore deletes it by hand.
    m_exporter->moveToThread(&m_workerThread);
    m_workerThread.setObjectName(QStringLiteral("AvExport"));
    connect(m_exporter, &AvExporter::progressUpdated, this, &AvExportManager::onProgressUpdated);
    connect(m_exporter, &AvExporter::exportComplete, this, &AvExportManager::onExportComplete);
    connect(m_exporter, &AvExporter::exportFailed, this, &AvExportManager::onExportFailed);
    // Closing the program stops the running ffmpeg before the objects go.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AvExportManager::abort);
    m_workerThread.start(QThread::InheritPriority);
}

AvExportManager::~AvExportManager()
{
    // The order matters: the abort shortens the waits below, the pool job must end before the
    // thread it posts to is stopped, and the exporter and sets may go only after that thread has
    // ended.
    m_exporter->abort();
    // The pool job may still be building sets or probing the encoder.
    m_start.waitForFinished();
    m_workerThread.quit();
    m_workerThread.wait();
    // The worker has ended: nothing of the exporter runs any more.
    delete m_exporter;
    qDeleteAll(m_fileSets);
    m_fileSets.clear();
    AvExportManager* self = this;
    // Clears the slot only if this manager holds it, so destroying an idle manager does not
    // release another one's run.
    activeManager.compare_exchange_strong(self, nullptr);
}

bool AvExportManager::ffmpegMissing() const
{
    return m_environment.ffmpegProgram.isEmpty();
}

QString AvExportManager::ffmpegMessage() const
{
    return ffmpegMissing()
        ? QStringLiteral("ffmpeg was not found. Place it in the \"ffmpeg\" folder beside the program or install it.")
        : QString();
}

bool AvExportManager::running() const
{
    return m_running;
}

void AvExportManager::abort()
{
    m_exporter->abort();
}

void AvExportManager::startExportAsync(const QList<QObject*>& files, const QList<int>& channelsVideo,
                                       const QList<int>& channelsAudio, const QString& outputDirectory,
                                       bool combineFiles, bool combineChannels, bool mp4)
{
    if (ffmpegMissing()) {
        emit exportRefused(ffmpegMessage());
        return;
    }
    AvExportManager* none = nullptr;
    // Test and claim are one atomic step, so two managers asking at the same moment cannot both
    // get the slot.
    if (!activeManager.compare_exchange_strong(none, this)) {
        emit exportRefused(QStringLiteral("Another export is in progress. Please wait until it has finished."));
        return;
    }
    m_running = true;
    // Before the pool job starts, so that a stop requested from now on is kept.
    m_exporter->beginRun();
    BusyTasks::busyTasks()->begin(QStringLiteral("export"));
    emit runningChanged();

    ExportParamaters parameters{files, channelsVideo, channelsAudio, outputDirectory, combineFiles, combineChannels, mp4};
    // Copied here, on the thread the library's recordings live on, while they are
    // certainly alive; the pool thread only sees the copies.
    QList<NvrPlaybackFile*> copies;
    for (QObject* object : files) {
        if (auto* file = qobject_cast<NvrPlaybackFile*>(object))
            copies.append(new NvrPlaybackFile(*file));
    }
    // The job gets its own copy of the parameters, and this keeps pointers to the library's
    // recordings out of it.
    parameters.files.clear();
    m_start = QtConcurrent::run([this, parameters, copies] { startExport(parameters, copies); });
}

void AvExportManager::startExport(ExportParamaters parameters, QList<NvrPlaybackFile*> copies)
{
    ExportChannelMap settings;
    // Video channels 1 and 2 with audio channels 2 and 3 give 1 video only, 2 both and 3 audio
    // only.
    for (int c : qAsConst(parameters.channelsVideo))
        settings[c] = ExportSettings{true, false};
    for (int c : qAsConst(parameters.channelsAudio)) {
        if (settings.contains(c))
            settings[c].audio = true;
        else
            settings.insert(c, ExportSettings{false, true});
    }
    m_exporter->setExportParamaters(settings, parameters.outputDirectory);
    m_setProgress.clear();

    QThread* home = thread();
    for (NvrPlaybackFile* copy : qAsConst(copies)) {
        // Nothing to export, and a zero length would make every rate infinite.
        if (copy->getDuration() <= 0) {
            // The copy belongs to the main thread; it is released there.
            copy->deleteLater();
            continue;
        }
        // Only the newest set is tried, so a recording that does not fit opens a new set and
        // earlier sets are not revisited.
        if (!m_fileSets.isEmpty() && parameters.combineFiles && m_fileSets.last()->fileAllowed(copy)) {
            m_fileSets.last()->addFirstFile(copy);
        } else {
            // Made here on a pool thread, released later on the main thread.
            auto* set = new AvFileSet(1800, parameters.combineChannels);
            // Qt lets an object be moved only from the thread it lives on, so this has to happen
            // here. A later deleteLater then runs in the event loop of the home thread.
            set->moveToThread(home);
            m_fileSets.append(set);
            set->addFirstFile(copy);
        }
    }
    // Filled before the first conversion, because convertNextFileSet takes the total number of
    // sets from this map while m_fileSets shrinks.
    for (AvFileSet* set : qAsConst(m_fileSets))
        m_setProgress.insert(set->getFileName(), 0);

    if (m_fileSets.isEmpty()) {
        // Queued, so that the signals and finishRun run on this object's thread and not on the
        // pool thread.
        QMetaObject::invokeMethod(this, [this] {
            emit exportRefused(QStringLiteral("None of the chosen recordings has any length to export."));
            emit exportStarted();
            finishRun();
        }, Qt::QueuedConnection);
        return;
    }
    convertNextFileSet();
    emit exportStarted();
}

// The first call comes from the pool job, later ones from onExportComplete on this object's
// thread.
void AvExportManager::convertNextFileSet()
{
    if (m_fileSets.isEmpty())
        return;
    const int totalSets = m_setProgress.size();
    // With 3 sets of which 2 are still listed, 1 is complete.
    const int completedSets = totalSets - m_fileSets.size();
    emit exportSetStarted(m_fileSets.first()->getFileName(), completedSets, totalSets);
    m_exporter->exportFileSet(m_fileSets.first());
}

void AvExportManager::onProgressUpdated(QString filename, QString currentStep, double progress)
{
    // The total is the plain average over all sets, whatever their length: one set at 1.0 and one
    // at 0.5 give 0.75.
    m_setProgress[filename] = progress;
    double sum = 0;
    for (double value : qAsConst(m_setProgress))
        sum += value;
    const double total = m_setProgress.isEmpty() ? 0 : sum / m_setProgress.size();
    emit exportProgress(currentStep, progress, total);
}

void AvExportManager::onExportComplete()
{
    if (m_fileSets.isEmpty())
        return;
    // The finished set is still at the front, as convertNextFileSet only looks at it and does not
    // remove it.
    m_fileSets.takeFirst()->deleteLater();
    if (m_fileSets.isEmpty()) {
        // The slot is released before the signal, so a slot connected to exportComplete can start
        // the next export at once.
        finishRun();
        emit exportComplete();
    } else {
        convertNextFileSet();
    }
}

void AvExportManager::onExportFailed(QString message)
{
    // One failed set ends the whole run. The list has to be empty before the slot is released,
    // since the next run appends to it.
    clearSets();
    finishRun();
    emit exportFailed(message);
}

void AvExportManager::clearSets()
{
    for (AvFileSet* set : qAsConst(m_fileSets))
        set->deleteLater();
    m_fileSets.clear();
}

void AvExportManager::finishRun()
{
    AvExportManager* self = this;
    activeManager.compare_exchange_strong(self, nullptr);
    // The flag makes sure that each begin in startExportAsync is matched by a single end.
    if (m_running) {
        m_running = false;
        BusyTasks::busyTasks()->end(QStringLiteral("export"));
        emit runningChanged();
    }
}

void AvExportManager::openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + path));
}
