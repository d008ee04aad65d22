#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class FileImportFilter;

/// Imports the recordings of a folder (as a rule a recorder card) into the local
/// library or uploads them to the storage server. The work runs on the global
/// thread pool; progress and the result arrive as signals. A running import
/// depends neither on this object nor on its filter: either may be destroyed
/// while it runs, and it still ends cleanly (its signals then go nowhere).
class FileImporter : public QObject
{
    Q_OBJECT

public:
    /// The values of NvrPlaybackFile::FileSource.
    enum ImportDestination {
        Local = 0,
        TEV = 1
    };
    Q_ENUM(ImportDestination)

    explicit FileImporter(QObject* parent = nullptr);
    ~FileImporter() override;

    /// Takes a copy of the filter's values and of the import location, then returns;
    /// the job runs on the pool. Without a filter the job selects nothing.
    Q_INVOKABLE void importFilesAsync(FileImportFilter* filter = nullptr, ImportDestination destination = Local);
    /// Stops the running job before its next recording, or after the packet in
    /// flight during an upload.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openFolder(QString path);

signals:
    void fileImportStarted();
    /// After each recording handled: completed counts from 1 up to total. A job that
    /// was cancelled skips the rest without this signal, so it ends with
    /// completed below total.
    void fileImportProgress(int completed, int total);
    /// failedFiles: the file names of the handled recordings that were not saved.
    void filesImported(QStringList failedFiles, bool isTev);

private:
    // Shared with the jobs, which outlive the importer when it is destroyed first.
    std::shared_ptr<std::atomic_bool> m_cancelRequested;
};
