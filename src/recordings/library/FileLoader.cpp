#include "FileLoader.h"

#include "FileSearchFilter.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"

#include <QDir>
#include <QDirIterator>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {
const QString Extension = QStringLiteral(".nvr");

// An invalid time sorts before every valid one, on either side.
bool notBefore(const QDateTime& time, const QDateTime& bound)
{
    if (!bound.isValid())
        return true;
    return time.isValid() && time >= bound;
}

bool notAfter(const QDateTime& time, const QDateTime& bound)
{
    if (!time.isValid())
        return true;
    return bound.isValid() && time <= bound;
}
}

/// What one scan asked for, shared by its pool tasks.
struct FileLoader::Scan {
    FileLoader* loader = nullptr;
    quint64 tag = 0;
    QString folder;
    QString path;
    bool windowed = false;
    QDateTime windowStart;
    QDateTime windowEnd;
    bool loadHeaders = true;
    bool cppOwnership = true;
    QThread* target = nullptr;

    /// A newer scan has started (or the loader is going): stop and deliver nothing.
    bool stale() const { return !loader->isCurrent(tag); }
};

FileLoader::FileLoader(QObject* parent)
    : QObject(parent)
{
}

FileLoader::~FileLoader()
{
    // Every scan still on its way is stale from here on and stops at its next file.
    m_latestTag.fetch_add(1);
    for (QFutureWatcher<WalkResult>* watcher : qAsConst(m_walks)) {
        QFuture<WalkResult> future = watcher->future();
        future.waitForFinished();
        if (future.resultCount() > 0) {
            for (const Entry& entry : future.result().entries)
                delete entry.file;
        }
    }
    for (const HeaderJob& job : qAsConst(m_jobs)) {
        QFuture<QList<QObject*>> future = job.watcher->future();
        future.cancel();
        future.waitForFinished();
        qDeleteAll(job.files->files);
    }
}

QString FileLoader::localPath(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // A bare path handed over from QML arrives as a URL without scheme.
    if (url.scheme().isEmpty())
        return url.toString();
    return QString();
}

QStringList FileLoader::recordingPaths(const QString& folder, const std::function<bool()>& stop)
{
    QStringList paths;
    if (folder.isEmpty())
        return paths;
    // Without QDir::System no FIFO or device is listed, so nothing can block a read.
    QDirIterator it(folder, QStringList{QStringLiteral("*.nvr")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stop && stop())
            break;
        const QString path = it.next();
        // The name filter ignores letter case; a recorder writes the extension in lower case.
        if (it.fileName().endsWith(Extension, Qt::CaseSensitive))
            paths.append(path);
    }
    return paths;
}

void FileLoader::loadFilesAsync(const QUrl& path, FileSearchFilter* filter, bool loadHeaders, bool cppOwnership)
{
    auto scan = std::make_shared<Scan>();
    scan->loader = this;
    scan->tag = m_latestTag.fetch_add(1) + 1;
    scan->folder = localPath(path);
    scan->path = path.toString();
    if (filter) {
        scan->windowed = true;
        scan->windowStart = filter->getStartTime();
        scan->windowEnd = filter->getEndTime();
    }
    scan->loadHeaders = loadHeaders;
    scan->cppOwnership = cppOwnership;
    scan->target = thread();

    // A header job of an older scan can no longer deliver; let it stop early.
    for (const HeaderJob& job : qAsConst(m_jobs))
        job.watcher->future().cancel();

    auto* watcher = new QFutureWatcher<WalkResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, scan] { walkFinished(watcher, scan); });
    m_walks.append(watcher);
    watcher->setFuture(QtConcurrent::run([scan] { return walk(scan); }));
}

FileLoader::WalkResult FileLoader::walk(const std::shared_ptr<Scan>& scan)
{
    // The loader outlives this job: its destructor waits for it.
    FileLoader* loader = scan->loader;
    const quint64 tag = scan->tag;
    QMetaObject::invokeMethod(loader, [loader, tag] { loader->walkStarted(tag); }, Qt::QueuedConnection);

    WalkResult result;
    const QStringList paths = recordingPaths(scan->folder, [&scan] { return scan->stale(); });
    if (scan->stale())
        return result;

    // Without a day window the header job makes the recordings as it reads them, so
    // that no file waits for the whole walk.
    if (scan->loadHeaders && !scan->windowed) {
        result.entries.reserve(paths.size());
        for (const QString& path : paths)
            result.entries.append(Entry{path, nullptr});
        return result;
    }

    // The pool thread running this walk takes part in the work, so this cannot starve.
    const QList<NvrPlaybackFile*> files =
        QtConcurrent::blockingMapped<QList<NvrPlaybackFile*>>(paths, MakeRecording{scan});
    for (NvrPlaybackFile* file : files) {
        if (file)
            result.entries.append(Entry{file->FilePath(), file});
    }
    return result;
}

NvrPlaybackFile* FileLoader::MakeRecording::operator()(const QString& path) const
{
    if (scan->stale())
        return nullptr;
    auto* file = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
    if (scan->windowed
        && !(notBefore(file->getStartTime(), scan->windowStart) && notAfter(file->getStartTime(), scan->windowEnd))) {
        delete file;
        return nullptr;
    }
    moveRecordingToThread(file, scan->target);
    return file;
}

void FileLoader::walkStarted(quint64 tag)
{
    if (isCurrent(tag))
        emit fileLoadingStarted();
}

void FileLoader::walkFinished(QFutureWatcher<WalkResult>* watcher, const std::shared_ptr<Scan>& scan)
{
    m_walks.removeOne(watcher);
    watcher->deleteLater();
    const QList<Entry> entries = watcher->future().result().entries;
    if (!isCurrent(scan->tag)) {
        for (const Entry& entry : entries)
            delete entry.file;
        return;
    }
    if (!scan->loadHeaders) {
        QList<QObject*> list;
        list.reserve(entries.size());
        for (const Entry& entry : entries)
            list.append(entry.file);
        deliver(scan->path, list, scan->cppOwnership);
        return;
    }

    HeaderJob job;
    job.scan = scan;
    job.files = std::make_shared<JobFiles>();
    for (const Entry& entry : entries) {
        if (entry.file)
            job.files->files.append(entry.file);
    }
    job.watcher = new QFutureWatcher<QList<QObject*>>(this);
    connect(job.watcher, &QFutureWatcherBase::progressValueChanged, this, &FileLoader::progressChanged);
    connect(job.watcher, &QFutureWatcherBase::finished, this, &FileLoader::finished);
    m_jobs.append(job);
    m_watcher = job.watcher;
    m_total = entries.size();

    job.watcher->setFuture(QtConcurrent::mappedReduced<QList<QObject*>>(
        entries, ReadFullHeader{scan, job.files}, &FileLoader::collect,
        QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce));
}

NvrPlaybackFile* FileLoader::ReadFullHeader::operator()(const Entry& entry) const
{
    if (scan->stale())
        return nullptr;
    NvrPlaybackFile* file = entry.file;
    const bool made = !file;
    if (made)
        file = new NvrPlaybackFile(entry.path, NvrPlaybackFile::Local);

    // The full header, as NvrPlaybackFile::ParseFileHeader(false) reads it; the name
    // fields are decoded again only when the header names the recording differently,
    // since decoding the same text gives the same fields.
    // Read into a buffer of this pool thread, not a new one per recording, and only as
    // far as the header looks; it keeps nothing of the bytes. Page-aligned, which some
    // processors copy into faster.
    thread_local const std::unique_ptr<char, void (*)(void*)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, size_t(NvrPlaybackFile::HeaderAreaSize))), &std::free);
    const qint64 got = buffer ? file->readHeaderInto(buffer.get(), true) : 0;
    const QByteArray bytes = QByteArray::fromRawData(buffer.get(), int(got));
    if (!bytes.isEmpty()) {
        const QString before = file->nameToDecode();
        file->getFileHeader()->ReadFileHeader(bytes, false);
        if (file->nameToDecode() != before)
            file->DecodeFilename();
    }
    const bool valid = file->getFileHeader()->headerValid;

    if (made) {
        // Still on this thread: destroyed here when its header is not valid.
        if (!valid) {
            delete file;
            return nullptr;
        }
        moveRecordingToThread(file, scan->target);
        QMutexLocker locker(&files->lock);
        files->files.append(file);
    } else {
        // Sensors and alarms are made by the thread that reads the header; QML must
        // find them on the thread of the recording they describe.
        for (SensorInfo* sensor : file->getFileHeader()->sensorList()) {
            if (sensor->thread() == QThread::currentThread())
                sensor->moveToThread(scan->target);
        }
        for (AlarmEvent* alarm : file->getFileHeader()->alarmEventList()) {
            if (alarm->thread() == QThread::currentThread())
                alarm->moveToThread(scan->target);
        }
    }
    return valid ? file : nullptr;
}

void FileLoader::collect(QList<QObject*>& result, NvrPlaybackFile* const& file)
{
    if (file)
        result.append(file);
}

void FileLoader::progressChanged(int progress)
{
    if (sender() != m_watcher)
        return;
    emit fileLoadingProgress(progress, m_total);
}

void FileLoader::finished()
{
    auto* watcher = static_cast<QFutureWatcher<QList<QObject*>>*>(sender());
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(),
                                 [watcher](const HeaderJob& job) { return job.watcher == watcher; });
    if (it == m_jobs.end())
        return;
    const HeaderJob job = *it;
    m_jobs.erase(it);
    watcher->deleteLater();
    if (m_watcher == watcher)
        m_watcher = nullptr;

    // Every map step has ended: the job's list of recordings is complete.
    QFuture<QList<QObject*>> future = watcher->future();
    QList<QObject*> list;
    const bool delivers = isCurrent(job.scan->tag) && !future.isCanceled() && future.resultCount() > 0;
    if (delivers)
        list = future.result();
    // Recordings whose full header is not valid are left out and destroyed, and so is
    // everything of a job that no longer delivers.
    const QSet<QObject*> kept(list.cbegin(), list.cend());
    for (NvrPlaybackFile* file : qAsConst(job.files->files)) {
        if (!kept.contains(file))
            delete file;
    }
    if (!delivers)
        return;
    sortByName(list);
    deliver(job.scan->path, list, job.scan->cppOwnership);
}

void FileLoader::sortByName(QList<QObject*>& list)
{
    // The order of NvrPlaybackFile::compareByNameAsc, with each name taken once rather
    // than in every comparison.
    std::vector<std::pair<QString, QObject*>> named;
    named.reserve(size_t(list.size()));
    for (QObject* object : qAsConst(list)) {
        const auto* file = qobject_cast<NvrPlaybackFile*>(object);
        named.emplace_back(file ? file->FileName() : QString(), object);
    }
    std::sort(named.begin(), named.end(),
              [](const std::pair<QString, QObject*>& a, const std::pair<QString, QObject*>& b) {
                  return a.first < b.first;
              });
    for (int i = 0; i < list.size(); ++i)
        list[i] = named[size_t(i)].second;
}

void FileLoader::deliver(const QString& path, const QList<QObject*>& list, bool cppOwnership)
{
    if (cppOwnership) {
        for (QObject* file : list)
            QQmlEngine::setObjectOwnership(file, QQmlEngine::CppOwnership);
    }
    emit filesLoaded(path, list);
}

void FileLoader::moveRecordingToThread(NvrPlaybackFile* file, QThread* target)
{
    file->moveToThread(target);
    // The header, its sensors and its alarms are no children of the recording, so
    // they do not move along by themselves.
    NvrFileHeader* header = file->getFileHeader();
    if (!header)
        return;
    QThread* current = QThread::currentThread();
    if (header->thread() == current)
        header->moveToThread(target);
    for (SensorInfo* sensor : header->sensorList()) {
        if (sensor->thread() == current)
            sensor->moveToThread(target);
    }
    for (AlarmEvent* alarm : header->alarmEventList()) {
        if (alarm->thread() == current)
            alarm->moveToThread(target);
    }
}
