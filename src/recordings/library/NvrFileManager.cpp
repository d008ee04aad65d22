/*
 * Backs the user interface's recording library: it starts folder scans, takes in local and server
 * lists, and keeps one playing file with its play list and GPS track. A scan is handed to
 * FileLoader and comes back through fileLoadingStarted, fileLoadingProgress and filesLoaded, which
 * update the state and then tell QML; server lists arrive from TevManager in a similar way. The
 * playing file is the library's own copy, replaced in setPlayingFile, while local recordings are
 * given back through deleteFiles. A generation counter ties each queued GPS list to the playing
 * file it came from.
 */
#include "NvrFileManager.h"

#include "FileLoader.h"
#include "FileSearchFilter.h"
#include "RecordingFileName.h"
#include "RecordingTexts.h"
#include "TevManager.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {
const QString Extension = QStringLiteral(".nvr");
// Start and end of a play-list entry may each differ this many seconds from the
// playing file's.
constexpr qint64 PlayListWindow = 2;

// Holds the replaceable source of volume roots for the whole process; while it is an empty
// function, volumeRoots falls back to mountedVolumeRoots.
NvrFileManager::VolumeRootsProvider& volumeRootsProvider()
{
    static NvrFileManager::VolumeRootsProvider provider;
    return provider;
}

QStringList mountedVolumeRoots()
{
    QStringList roots;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes) {
        // A drive without a medium can be listed but is not ready, so it has no files to look for.
        if (volume.isValid() && volume.isReady())
            roots.append(volume.rootPath());
    }
    return roots;
}

bool isFileIn(const QString& root, const QString& name)
{
    return QFileInfo(QDir(root).filePath(name)).isFile();
}

bool withinWindow(const QDateTime& a, const QDateTime& b)
{
    return qAbs(a.secsTo(b)) <= PlayListWindow;
}

}

NvrFileManager::NvrFileManager(QObject* parent)
    : NvrFileManager(nullptr, parent)
{
}

NvrFileManager::NvrFileManager(TevManager* server, QObject* parent)
    : QObject(parent)
    , m_fileLoader(new FileLoader(this))
{
    if (server) {
        // The overload is named because the class also has a signal called tevFilesLoaded, which
        // takes no argument.
        connect(server, &TevManager::fileListReceived, this,
                qOverload<QList<QObject*>>(&NvrFileManager::tevFilesLoaded));
        connect(server, &TevManager::fileListStartReceived, this, &NvrFileManager::tevFileLoadStarted);
    }
    connect(m_fileLoader, &FileLoader::filesLoaded, this, &NvrFileManager::filesLoaded);
    connect(m_fileLoader, &FileLoader::fileLoadingStarted, this, &NvrFileManager::fileLoadingStarted);
    connect(m_fileLoader, &FileLoader::fileLoadingProgress, this, &NvrFileManager::fileLoadingProgress);
}

NvrFileManager::~NvrFileManager()
{
    ++m_playingGeneration;
    delete m_playingFile;
    m_playingFile = nullptr;
}

QQmlListProperty<GpsLocation> NvrFileManager::getGpsList()
{
    // Only a count and an access function are given, so QML can read the list but not change it.
    // Both look at the current playing file on each call, and no points are stored here.
    return QQmlListProperty<GpsLocation>(this, nullptr, &NvrFileManager::gpsCount, &NvrFileManager::gpsAt);
}

int NvrFileManager::gpsCount(QQmlListProperty<GpsLocation>* list)
{
    const auto* self = static_cast<NvrFileManager*>(list->object);
    return self->m_playingFile ? self->m_playingFile->getGpsList().size() : 0;
}

GpsLocation* NvrFileManager::gpsAt(QQmlListProperty<GpsLocation>* list, int index)
{
    const auto* self = static_cast<NvrFileManager*>(list->object);
    if (!self->m_playingFile)
        return nullptr;
    const QList<GpsLocation*> points = self->m_playingFile->getGpsList();
    return index >= 0 && index < points.size() ? points.at(index) : nullptr;
}

void NvrFileManager::loadLocalFiles(const QUrl& path)
{
    loadLocalFiles(path, QDateTime());
}

// An invalid date means no filter, so the whole folder tree is loaded; the filter of an earlier
// dated load then stays in place unused.
void NvrFileManager::loadLocalFiles(const QUrl& path, const QDateTime& date)
{
    FileSearchFilter* filter = nullptr;
    if (date.isValid()) {
        // The old filter can go even while a scan is running, because FileLoader reads the start
        // and end time during the call and does not keep the filter.
        delete m_localDayFilter;
        m_localDayFilter = new FileSearchFilter(this);
        // The window is the whole local day of the given moment: 14:30 gives 00:00:00 to 23:59:59
        // of that day.
        const QDateTime start(date.toLocalTime().date(), QTime(0, 0, 0), Qt::LocalTime);
        m_localDayFilter->setStartTime(start);
        m_localDayFilter->setEndTime(start.addDays(1).addSecs(-1));
        filter = m_localDayFilter;
    }
    m_currentFolderUrl = path;
    m_fileLoader->loadFilesAsync(path, filter, true, true);
}

void NvrFileManager::reloadLocalFiles()
{
    loadLocalFiles(m_currentFolderUrl);
}

void NvrFileManager::reloadLocalFiles(const QDateTime& date)
{
    loadLocalFiles(m_currentFolderUrl, date);
}

// Walks the tree and makes a temporary recording for each file before it returns, so a large
// folder blocks the caller. The local list and the remembered folder are left alone.
QVariantList NvrFileManager::getLocalDates(const QUrl& path)
{
    QList<QDateTime> days;
    const QStringList files = FileLoader::recordingPaths(FileLoader::localPath(path));
    for (const QString& file : files) {
        const NvrPlaybackFile recording(file, NvrPlaybackFile::Local);
        const QDateTime start = recording.getStartTime();
        // Converted to local time before the date is taken, so a day returned here selects the
        // same day when passed to loadLocalFiles.
        const QDateTime day = start.isValid()
            ? QDateTime(start.toLocalTime().date(), QTime(0, 0, 0), Qt::LocalTime)
            : QDateTime();
        if (!days.contains(day))
            days.append(day);
    }
    // An invalid day (a recording without a readable start) comes first.
    std::sort(days.begin(), days.end(), [](const QDateTime& a, const QDateTime& b) {
        // Two invalid days count as equal, which keeps this a valid ordering for std::sort.
        if (!a.isValid() || !b.isValid())
            return !a.isValid() && b.isValid();
        return a < b;
    });
    QVariantList result;
    result.reserve(days.size());
    for (const QDateTime& day : qAsConst(days))
        result.append(day);
    return result;
}

void NvrFileManager::setPlayingFile(NvrPlaybackFile* file)
{
    setPlayingFile(file, false);
}

// A null file, or one without the .nvr extension, leaves no playing file; the path of the latter
// still becomes the single play list entry, so getPlayingFileUrl(0) works while isNvrFile is
// false. Otherwise the library plays its own copy, and the caller keeps the object passed in.
void NvrFileManager::setPlayingFile(NvrPlaybackFile* file, bool playAll)
{
    m_playingFiles.clear();
    NvrPlaybackFile* previous = m_playingFile;
    m_playingFile = nullptr;
    ++m_playingGeneration;

    if (!file || !file->FileName().endsWith(Extension, Qt::CaseInsensitive)) {
        // Read before previous is deleted, since file may be that same object.
        const QString path = file ? file->FilePath() : QString();
        delete previous;
        if (!path.isEmpty())
            m_playingFiles.append(path);
        // QML still holds the destroyed file through the property.
        if (previous)
            emit playingFileChanged();
        return;
    }

    // Copied before the previous playing file goes: QML may hand that very object in.
    auto* playing = new NvrPlaybackFile(*file);
    delete previous;
    // Without this the QML engine could take ownership of an object it got from a method call and
    // destroy it while the library still uses it.
    QQmlEngine::setObjectOwnership(playing, QQmlEngine::CppOwnership);
    // Comes before the play list is built, because populatePlayingFiles reads the source and the
    // times of this object.
    playing->ParseFileHeader(false);
    m_playingFile = playing;

    // The lambda keeps its own copy of the number. If this file gets 4 and is then replaced, the
    // member is 5 and a list still queued for 4 is dropped.
    const quint64 generation = m_playingGeneration;
    connect(
        playing, &NvrPlaybackFile::gpsListDone, this,
        [this, generation](QList<GpsLocation*> gpsList) {
            // A list still queued from a replaced playing file names destroyed points.
            if (generation == m_playingGeneration)
                gpsListDone(gpsList);
        },
        Qt::QueuedConnection);

    if (playAll)
        populatePlayingFiles();
    else
        m_playingFiles.append(playing->FilePath());
    // Started only after the connection above exists, so that a quickly finished index is still
    // announced.
    playing->populateFileIndexAsync();
    emit playingFileChanged();
}

// Finds the recordings in the playing file's folder that cover the same period, judged by their
// file names alone, so no other file is opened here. Server recordings and those from
// PlaysAloneSource skip the search.
void NvrFileManager::populatePlayingFiles()
{
    m_playingFiles.clear();
    if (!m_playingFile)
        return;
    const QString own = m_playingFile->FilePath();
    if (m_playingFile->getFileSource() == NvrPlaybackFile::TEV
        || m_playingFile->getVideoSource() == RecordingFileName::PlaysAloneSource) {
        m_playingFiles.append(own);
        return;
    }

    const QDateTime start = m_playingFile->getStartTime();
    const QDateTime end = m_playingFile->getEndTime();
    // Without valid times nothing can be matched; an invalid time never joins.
    if (start.isValid() && end.isValid()) {
        const QDir folder(m_playingFile->Path());
        // Sorted by name without regard to case, which also fixes the order of the play list.
        const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                         | QDir::System,
                                                     QDir::Name | QDir::IgnoreCase);
        for (const QString& name : entries) {
            // The length is checked first, so the time readers below only see names of the
            // expected size.
            if (name.size() != RecordingFileName::Length || !name.endsWith(Extension, Qt::CaseSensitive))
                continue;
            const QDateTime entryStart = NvrPlaybackFile::FilenameToStartTime(name);
            const QDateTime entryEnd = NvrPlaybackFile::FilenameToEndTime(name);
            if (!entryStart.isValid() || !entryEnd.isValid())
                continue;
            // Both ends must match: with a start of 10:00:00, an entry starting at 10:00:02 can
            // join and one at 10:00:03 cannot, even if the end times are equal.
            if (withinWindow(entryStart, start) && withinWindow(entryEnd, end))
                m_playingFiles.append(folder.absoluteFilePath(name));
        }
    }

    // The playing file is always among its play list; one whose name the rule cannot
    // match (another name, capital extension, invalid time) plays alone.
    const QString ownClean = QDir::cleanPath(own);
    // Paths are compared in cleaned form, because the same file may be written with doubled
    // slashes or "." parts.
    const bool found = std::any_of(m_playingFiles.cbegin(), m_playingFiles.cend(),
                                   [&ownClean](const QString& entry) { return QDir::cleanPath(entry) == ownClean; });
    if (!found)
        m_playingFiles = QStringList{own};
}

QString NvrFileManager::getPlayingFileUrl(int index) const
{
    if (index < 0 || index >= m_playingFiles.size())
        return QString();
    // fromLocalFile escapes "#", "%" and "?", which would otherwise end the path.
    return QUrl::fromLocalFile(m_playingFiles.at(index)).toString();
}

QDateTime NvrFileManager::getPlayingFileStartTime() const
{
    return m_playingFile ? m_playingFile->getStartTime() : QDateTime();
}

QString NvrFileManager::getCurrentLocalFilePath() const
{
    return FileLoader::localPath(m_currentFolderUrl);
}

QString NvrFileManager::getPathFromFile(NvrPlaybackFile* file) const
{
    return file ? file->Path() : QString();
}

QDateTime NvrFileManager::getStartTimeFromFile(NvrPlaybackFile* file) const
{
    return file ? file->getStartTime() : QDateTime();
}

QString NvrFileManager::getFileNameFromPath(const QString& path)
{
    // Only "/" separates folders: "a/b.nvr" gives "b.nvr", a name without a slash is returned
    // whole, and a path ending in a slash gives an empty string.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString NvrFileManager::getFileTimeString(const QString& name)
{
    return RecordingTexts::fileTimeText(name);
}

void NvrFileManager::deleteFiles(const QList<QObject*>& files)
{
    QSet<QObject*> released;
    for (QObject* object : files) {
        auto* file = qobject_cast<NvrPlaybackFile*>(object);
        // Only recordings of a local list are handed out for release: a server
        // recording belongs to the protocol (as a rule its parent), which destroys it
        // itself, and the playing file belongs to the library.
        if (!file || file == m_playingFile || file->parent() || file->getFileSource() == NvrPlaybackFile::TEV
            || m_tevFiles.contains(file) || released.contains(file))
            continue;
        released.insert(file);
        // Taken out of the list before it is destroyed, so getLocalFiles never returns a dangling
        // pointer to it. deleteLater waits for the event loop, so the QML handler now running can
        // still finish with the object.
        m_localFiles.removeAll(file);
        file->deleteLater();
    }
}

QStringList NvrFileManager::getQarnDrives()
{
    QStringList drives;
    const QStringList roots = volumeRoots();
    for (const QString& root : roots) {
        if (isFileIn(root, QStringLiteral("version.txt")) && isFileIn(root, QStringLiteral("config.txt")))
            drives.append(root);
    }
    return drives;
}

// Returns the first match in volume order. Unlike getQarnDrives it does not ask for version.txt,
// so the file may lie on a volume that method leaves out.
QString NvrFileManager::getConfigFile()
{
    const QStringList roots = volumeRoots();
    for (const QString& root : roots) {
        if (isFileIn(root, QStringLiteral("config.txt")))
            return QDir(root).filePath(QStringLiteral("config.txt"));
    }
    return QString();
}

NvrPlaybackFile* NvrFileManager::createTevFile(const QString& filePath)
{
    auto* file = new NvrPlaybackFile(filePath, NvrPlaybackFile::TEV);
    // The engine may collect the object once no script refers to it, so C++ code must not keep the
    // pointer.
    QQmlEngine::setObjectOwnership(file, QQmlEngine::JavaScriptOwnership);
    return file;
}

bool NvrFileManager::hasSensorEvent(const QList<QObject*>& files)
{
    // Null entries and objects that are not recordings are passed over, and an empty list gives
    // false.
    return std::any_of(files.cbegin(), files.cend(), [](QObject* object) {
        const auto* file = qobject_cast<NvrPlaybackFile*>(object);
        return file && file->getHasSensorEvent();
    });
}

bool NvrFileManager::hasMobileyeEvent(const QList<QObject*>& files)
{
    return std::any_of(files.cbegin(), files.cend(), [](QObject* object) {
        const auto* file = qobject_cast<NvrPlaybackFile*>(object);
        return file && file->getHasMobileyeEvent();
    });
}

void NvrFileManager::setVolumeRootsProvider(VolumeRootsProvider provider)
{
    volumeRootsProvider() = std::move(provider);
}

QStringList NvrFileManager::volumeRoots()
{
    const VolumeRootsProvider& provider = volumeRootsProvider();
    // Asked anew on each call, so a drive plugged in later is found the next time.
    return provider ? provider() : mountedVolumeRoots();
}

void NvrFileManager::filesLoaded(QString path, QList<QObject*> fileList)
{
    Q_UNUSED(path)
    m_loadingLocalFiles = false;
    emit loadingLocalFilesChanged();
    // Replaces the list without destroying the former recordings. localFilesLoaded is emitted
    // last, when the list and both event flags already belong to the new scan.
    m_localFiles = fileList;
    m_localHasSensorEvent = hasSensorEvent(fileList);
    emit localHasSensorEventChanged();
    m_localHasMobileyeEvent = hasMobileyeEvent(fileList);
    emit localHasMobileyeEventChanged();
    emit localFilesLoaded();
}

void NvrFileManager::fileLoadingStarted()
{
    // The previous list stays readable during the scan; filesLoaded replaces it.
    m_loadingLocalFiles = true;
    emit loadingLocalFilesChanged();
    emit localFileLoadingStarted();
}

void NvrFileManager::fileLoadingProgress(int completed, int total)
{
    emit localFileLoadingProgress(completed, total);
}

void NvrFileManager::tevFileLoadStarted()
{
    m_loadingTevFiles = true;
    emit loadingTevFilesChanged();
}

void NvrFileManager::tevFilesLoaded(QList<QObject*> fileList)
{
    m_loadingTevFiles = false;
    emit loadingTevFilesChanged();
    // These pointers are only borrowed: the recordings belong to the server side, and deleteFiles
    // skips them.
    m_tevFiles = fileList;
    m_tevHasSensorEvent = hasSensorEvent(fileList);
    emit tevHasSensorEventChanged();
    m_tevHasMobileyeEvent = hasMobileyeEvent(fileList);
    emit tevHasMobileyeEventChanged();
    emit tevFilesLoaded();
}

void NvrFileManager::gpsListDone(QList<GpsLocation*> gpsList)
{
    emit gpsListReceived(gpsList);
}
