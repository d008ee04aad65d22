#pragma once

#include "FileImportFilter.h"
#include "FileImporter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class NvrPlaybackFile;
class TevManager;

/// One run of an import, with everything it needs copied in when it starts.
/// Created on the main thread, run on a pool thread, deleted later on the main thread.
class FileImportJob : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        bool hasFilter = false;
        FileImportFilter::Criteria criteria;
        FileImporter::ImportDestination destination = FileImporter::Local;
        QString importLocation;
        TevManager* connection = nullptr;
        std::shared_ptr<std::atomic_bool> cancelRequested;
    };

    /// Upload packets, one call each.
    static constexpr qint64 PacketSize = 65536;

    explicit FileImportJob(const Setup& setup);

    /// The whole job; emits fileImportStarted, fileImportProgress and filesImported.
    void importFiles();

signals:
    void fileImportStarted();
    void fileImportProgress(int completed, int total);
    void filesImported(QStringList failedFiles, bool isTev);

private:
    using Recordings = std::vector<std::unique_ptr<NvrPlaybackFile>>;

    bool cancelled() const;
    Recordings loadFileList();
    bool importFile(NvrPlaybackFile* file);
    bool upload(NvrPlaybackFile* file);
    bool saveLocal(NvrPlaybackFile* file);

    const Setup m_setup;
};
