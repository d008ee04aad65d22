#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class FileSearchFilter;
class NvrPlaybackFile;
class QThread;

/// Scans a folder tree for recordings on the global thread pool and, when asked,
/// reads their full headers in parallel. Scans may overlap: only the newest one
/// delivers a list, the recordings of every older one are destroyed.
class FileLoader : public QObject
{
    Q_OBJECT

public:
    explicit FileLoader(QObject* parent = nullptr);
    /// Waits for the scans still running and destroys their recordings.
    ~FileLoader() override;

    /// Starts a scan and returns at once. Only the filter's start and end time are
    /// used, taken now. The recordings arrive with filesLoaded, without parent and
    /// owned by the receiver.
    Q_INVOKABLE void loadFilesAsync(const QUrl& path, FileSearchFilter* filter = nullptr, bool loadHeaders = true,
                                    bool cppOwnership = true);

    /// The local folder of a scan URL: a file URL's path, or a bare path; empty for
    /// any other URL.
    static QString localPath(const QUrl& url);

    /// Paths of the recordings below folder, subfolders included: regular files whose
    /// name ends in ".nvr" exactly as written, in the order of the walk. The walk stops
    /// early when stop returns true.
    static QStringList recordingPaths(const QString& folder, const std::function<bool()>& stop = {});

signals:
    void fileLoadingStarted();
    void fileLoadingProgress(int completed, int total);
    void filesLoaded(QString path, QList<QObject*> fileList);

private slots:
    void progressChanged(int progress);
    void finished();

private:
    struct Scan;
    /// One entry of a header job: a recording made by the walk, or only its path when
    /// no day window had to be checked (the job then makes the recording itself).
    struct Entry {
        QString path;
        NvrPlaybackFile* file = nullptr;
    };
    struct WalkResult {
        QList<Entry> entries;
    };
    /// Every recording a header job holds, so that none is lost when the job is
    /// replaced or cancelled.
    struct JobFiles {
        QMutex lock;
        QList<NvrPlaybackFile*> files;
    };
    struct HeaderJob {
        std::shared_ptr<Scan> scan;
        std::shared_ptr<JobFiles> files;
        QFutureWatcher<QList<QObject*>>* watcher = nullptr;
    };

    /// Makes the recording of a path for a day window or a scan without headers
    /// (null when dropped); runs on a pool thread.
    struct MakeRecording {
        using result_type = NvrPlaybackFile*;
        std::shared_ptr<Scan> scan;
        NvrPlaybackFile* operator()(const QString& path) const;
    };
    /// The map step of a header job: the recording with its full header read, or null
    /// when its header is not valid.
    struct ReadFullHeader {
        using result_type = NvrPlaybackFile*;
        std::shared_ptr<Scan> scan;
        std::shared_ptr<JobFiles> files;
        NvrPlaybackFile* operator()(const Entry& entry) const;
    };

    static WalkResult walk(const std::shared_ptr<Scan>& scan);
    static void collect(QList<QObject*>& result, NvrPlaybackFile* const& file);
    static void moveRecordingToThread(NvrPlaybackFile* file, QThread* target);
    static void sortByName(QList<QObject*>& list);

    bool isCurrent(quint64 tag) const { return tag == m_latestTag.load(); }
    void walkStarted(quint64 tag);
    void walkFinished(QFutureWatcher<WalkResult>* watcher, const std::shared_ptr<Scan>& scan);
    void deliver(const QString& path, const QList<QObject*>& list, bool cppOwnership);

    std::atomic<quint64> m_latestTag{0};
    QList<QFutureWatcher<WalkResult>*> m_walks;
    QList<HeaderJob> m_jobs;
    /// The header-parse job of the newest scan, or null.
    QFutureWatcher<QList<QObject*>>* m_watcher = nullptr;
    int m_total = 0;
};
