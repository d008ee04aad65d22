#pragma once

#include "GpsLocation.h"
#include "NvrPlaybackFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class FileLoader;
class FileSearchFilter;

/// The recording library of the user interface: the local list (one folder tree,
/// as a rule one recording day), the server list, the playing file with its play
/// list and GPS track, and the path and time helpers QML needs.
class NvrFileManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NvrPlaybackFile* playingFile READ getPlayingFile NOTIFY playingFileChanged)
    Q_PROPERTY(int playingFileCount READ getPlayingFileCount)
    Q_PROPERTY(bool isNvrFile READ getIsNvrFile)
    Q_PROPERTY(QList<QObject*> localFiles READ getLocalFiles)
    Q_PROPERTY(QList<QObject*> tevFiles READ getTevFiles)
    Q_PROPERTY(QQmlListProperty<GpsLocation> gpsList READ getGpsList)
    Q_PROPERTY(bool loadingLocalFiles READ getIsLoadingLocalFiles NOTIFY loadingLocalFilesChanged)
    Q_PROPERTY(bool loadingTevFiles READ getIsLoadingTevFiles NOTIFY loadingTevFilesChanged)
    Q_PROPERTY(bool localHasSensorEvent READ getLocalHasSensorEvent NOTIFY localHasSensorEventChanged)
    Q_PROPERTY(bool tevHasSensorEvent READ getTevHasSensorEvent NOTIFY tevHasSensorEventChanged)
    Q_PROPERTY(bool localHasMobileyeEvent READ getLocalHasMobileyeEvent NOTIFY localHasMobileyeEventChanged)
    Q_PROPERTY(bool tevHasMobileyeEvent READ getTevHasMobileyeEvent NOTIFY tevHasMobileyeEventChanged)

public:
    /// Root paths of the mounted volumes, in the order the system lists them.
    using VolumeRootsProvider = std::function<QStringList()>;

    explicit NvrFileManager(QObject* parent = nullptr);
    /// Destroys the playing file (its GPS index is cancelled and waited for).
    ~NvrFileManager() override;

    NvrPlaybackFile* getPlayingFile() const { return m_playingFile; }
    int getPlayingFileCount() const { return m_playingFiles.size(); }
    bool getIsNvrFile() const { return m_playingFile != nullptr; }
    QList<QObject*> getLocalFiles() const { return m_localFiles; }
    QList<QObject*> getTevFiles() const { return m_tevFiles; }
    QQmlListProperty<GpsLocation> getGpsList();
    bool getIsLoadingLocalFiles() const { return m_loadingLocalFiles; }
    bool getIsLoadingTevFiles() const { return m_loadingTevFiles; }
    bool getLocalHasSensorEvent() const { return m_localHasSensorEvent; }
    bool getTevHasSensorEvent() const { return m_tevHasSensorEvent; }
    bool getLocalHasMobileyeEvent() const { return m_localHasMobileyeEvent; }
    bool getTevHasMobileyeEvent() const { return m_tevHasMobileyeEvent; }

    /// The play list: paths of the recordings to play in turn.
    QStringList getPlayingFiles() const { return m_playingFiles; }
    FileLoader* getFileLoader() const { return m_fileLoader; }
    /// The one-day window of the last dated load, or null.
    FileSearchFilter* getLocalDayFilter() const { return m_localDayFilter; }

    Q_INVOKABLE void loadLocalFiles(const QUrl& path);
    Q_INVOKABLE void loadLocalFiles(const QUrl& path, const QDateTime& date);
    Q_INVOKABLE void reloadLocalFiles();
    Q_INVOKABLE void reloadLocalFiles(const QDateTime& date);
    /// The recording days below a folder, ascending, each at 00:00:00 local time (a
    /// QVariantList of date-times, so that QML sees an array of dates).
    Q_INVOKABLE QVariantList getLocalDates(const QUrl& path);
    Q_INVOKABLE void setPlayingFile(NvrPlaybackFile* file, bool playAll);
    Q_INVOKABLE void setPlayingFile(NvrPlaybackFile* file);
    Q_INVOKABLE QString getPlayingFileUrl(int index) const;
    Q_INVOKABLE QDateTime getPlayingFileStartTime() const;
    Q_INVOKABLE QString getCurrentLocalFilePath() const;
    Q_INVOKABLE QString getPathFromFile(NvrPlaybackFile* file) const;
    Q_INVOKABLE QDateTime getStartTimeFromFile(NvrPlaybackFile* file) const;
    Q_INVOKABLE static QString getFileNameFromPath(const QString& path);
    Q_INVOKABLE static QString getFileTimeString(const QString& name);
    /// Releases the recording objects given back by QML, later. Files on disk are
    /// never touched; objects the library does not hand out for release are skipped.
    Q_INVOKABLE void deleteFiles(const QList<QObject*>& files);
    Q_INVOKABLE static QStringList getQarnDrives();
    Q_INVOKABLE static QString getConfigFile();
    /// A new server recording for a server path, without parent; QML owns it.
    Q_INVOKABLE NvrPlaybackFile* createTevFile(const QString& filePath);

    /// Builds the play list of the playing file.
    void populatePlayingFiles();
    static bool hasSensorEvent(const QList<QObject*>& files);
    static bool hasMobileyeEvent(const QList<QObject*>& files);

    /// Replaces the source of mounted volume roots; an empty provider restores
    /// QStorageInfo's list.
    static void setVolumeRootsProvider(VolumeRootsProvider provider);
    static QStringList volumeRoots();

    /// Takes a new server list. Connected by function pointer and kept out of the
    /// meta-object: there it would hide the signal of the same name from QML.
    void tevFilesLoaded(QList<QObject*> fileList);

public slots:
    void filesLoaded(QString path, QList<QObject*> fileList);
    void fileLoadingStarted();
    void fileLoadingProgress(int completed, int total);
    void tevFileLoadStarted();
    void gpsListDone(QList<GpsLocation*> gpsList);

signals:
    void playingFileChanged();
    void localFileLoadingStarted();
    void localFileLoadingProgress(int completed, int total);
    void localFilesLoaded();
    void gpsListReceived(QList<GpsLocation*> gpsList);
    void tevFilesLoaded();
    void loadingLocalFilesChanged();
    void loadingTevFilesChanged();
    void localHasSensorEventChanged();
    void tevHasSensorEventChanged();
    void localHasMobileyeEventChanged();
    void tevHasMobileyeEventChanged();

private:
    static int gpsCount(QQmlListProperty<GpsLocation>* list);
    static GpsLocation* gpsAt(QQmlListProperty<GpsLocation>* list, int index);

    NvrPlaybackFile* m_playingFile = nullptr;
    QStringList m_playingFiles;
    bool m_loadingLocalFiles = false;
    bool m_loadingTevFiles = false;
    QList<QObject*> m_localFiles;
    QList<QObject*> m_tevFiles;
    bool m_localHasSensorEvent = false;
    bool m_tevHasSensorEvent = false;
    bool m_localHasMobileyeEvent = false;
    bool m_tevHasMobileyeEvent = false;
    FileLoader* m_fileLoader = nullptr;
    QUrl m_currentFolderUrl;
    FileSearchFilter* m_localDayFilter = nullptr;
    /// Counts playing files, so that a GPS list of a replaced one is never announced.
    quint64 m_playingGeneration = 0;
};
