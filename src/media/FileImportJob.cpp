/*
 * Searches a folder for the recordings a filter takes and imports them one after another, by
 * upload to the TEV server or by copy below the local import location. importFiles() runs the
 * whole job: loadFileList() builds the list, importFile() checks each header and picks the
 * destination, and signals report start, progress and the names that failed. The cancel flag is
 * shared with the caller and polled during the search, between files and between packets. Files
 * that were finished before a cancel stay imported.
 */
#include "FileImportJob.h"

#include "ImportStartResponse.h"
#include "LocalImportLayout.h"
#include "LogManager.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "SafeFileCopy.h"
#include "TevManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

FileImportJob::FileImportJob(const Setup& setup)
    : m_setup(setup)
{
}

bool FileImportJob::cancelled() const
{
    // Without a flag in the setup the job cannot be cancelled.
    return m_setup.cancelRequested && m_setup.cancelRequested->load();
}

void FileImportJob::importFiles()
{
    // The search runs before the start signal, so the total is known by then. An empty list still
    // gives the start and the end signal.
    Recordings recordings = loadFileList();
    emit fileImportStarted();

    const int total = int(recordings.size());
    QStringList failed;
    int skipped = 0;
    for (int i = 0; i < total; ++i) {
        // Moving the recording out of the list frees it at the end of its turn instead of keeping
        // every parsed file until the job ends.
        std::unique_ptr<NvrPlaybackFile> file = std::move(recordings[size_t(i)]);
        if (cancelled()) {
            // The loop runs on to count the rest: of 10 files, a cancel seen after the fourth
            // skips 6. Skipped files are not reported as failed and send no progress.
            ++skipped;
            continue;
        }
        // An upload broken off by a cancel returns false, so that file is listed as failed, not as
        // skipped.
        if (!importFile(file.get()))
            failed.append(file->FileName());
        emit fileImportProgress(i + 1, total);
    }
    if (skipped > 0)
        LogManager::writeInfo(QStringLiteral("Import cancelled: %1 of %2 files skipped.").arg(skipped).arg(total),
                              LogManager::Application);
    emit filesImported(failed, m_setup.destination == FileImporter::TEV);
}

FileImportJob::Recordings FileImportJob::loadFileList()
{
    Recordings list;
    if (!m_setup.hasFilter || cancelled())
        return list;
    const FileImportFilter::Criteria& criteria = m_setup.criteria;
    // An empty path would mean the working directory.
    if (criteria.importPath.isEmpty())
        return list;

    // Hidden files and folders are left out; folder links are not followed.
    QDirIterator it(criteria.importPath, QStringList{QStringLiteral("*.nvr")}, QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !cancelled()) {
        const QString path = it.next();
        // The iterator's name filter ignores case, so "X.NVR" gets this far and is dropped here.
        // The length is tested before a recording is built from the name.
        if (!path.endsWith(QLatin1String(".nvr"), Qt::CaseSensitive)
            || it.fileName().size() != NvrPlaybackFile::FileNameLength)
            continue;
        std::unique_ptr<NvrPlaybackFile> file(new NvrPlaybackFile(path, NvrPlaybackFile::Local));
        if (criteria.takes(*file))
            list.push_back(std::move(file));
    }
    return list;
}

bool FileImportJob::importFile(NvrPlaybackFile* file)
{
    // The header must be parsed first: both destinations take the vehicle number from it.
    file->ParseFileHeader(false);
    if (!file->getFileHeader()->headerValid) {
        LogManager::writeInfo(QStringLiteral("Could not save file due to invalid header. File: ") + file->FilePath(),
                              LogManager::Application);
        return false;
    }
    switch (m_setup.destination) {
    case FileImporter::TEV:
        return upload(file);
    case FileImporter::Local:
        return saveLocal(file);
    }
    return false;
}

bool FileImportJob::upload(NvrPlaybackFile* file)
{
    TevManager* tev = m_setup.connection;
    if (!tev)
        return false;
    // There are three outcomes: success gives the server path that the later calls use, an
    // existing file counts as imported, and anything else is a failure.
    const ImportStartResponse start = tev->importStart(file->FileName(), file->getFileHeader()->getVehicleNumber());
    if (start.success) {
        QFile source(file->FilePath());
        // If the file does not open, the loop is passed over and the upload already begun is
        // cancelled below.
        bool sent = source.open(QIODevice::ReadOnly);
        bool refused = false;
        while (sent && !cancelled() && source.pos() < source.size()) {
            const QByteArray packet = source.read(PacketSize);
            // Nothing read before the end of the file means a read error. Without this test the
            // position would not move and the loop would not end.
            if (packet.isEmpty()) {
                sent = false;
            } else if (!tev->importPacket(start.filePath, packet)) {
                sent = false;
                // Keeps a packet the server turned down, which is logged below, apart from a read
                // error or a cancel.
                refused = true;
            }
        }
        source.close();
        // A cancel leaves the loop with sent still true, so the flag is asked again; otherwise a
        // partial file would be finished as complete.
        if (!sent || cancelled()) {
            // The server drops what it holds of this upload.
            tev->importCancel(start.filePath);
            if (refused)
                LogManager::writeInfo(
                    QStringLiteral("Could not save file due to TEV upload error. See TEV Log. File: ") + file->FilePath(),
                    LogManager::Application);
            return false;
        }
        if (tev->importFinished(start.filePath, file->getFileSize()))
            return true;
        LogManager::writeInfo(
            QStringLiteral("Could not save file due to TEV finalization error. See TEV Log. File: ") + file->FilePath(),
            LogManager::Application);
        return false;
    }
    if (start.exists)
        return true;
    LogManager::writeInfo(QStringLiteral("Could not save file due to TEV error. See TEV Log. File: ") + file->FilePath(),
                          LogManager::Application);
    return false;
}

bool FileImportJob::saveLocal(NvrPlaybackFile* file)
{
    const LocalImportLayout layout(m_setup.importLocation);
    const QString folder = layout.folderFor(file->getFileHeader()->getVehicleNumber(), file->getStartTime());
    // The name is joined without a separator, so this relies on the folder ending in a slash.
    const QString target = folder + file->FileName();
    // The vehicle number comes from the recording, so the target is checked before any folder is
    // created. With an empty folder the target would be a bare name in the working directory.
    if (folder.isEmpty() || !layout.contains(target)) {
        LogManager::writeInfo(QStringLiteral("Could not save file outside the import location. File: ")
                                  + file->FilePath(),
                              LogManager::Application);
        return false;
    }
    // mkpath() also succeeds when the folder exists, so later files of the same folder pass.
    if (!QDir().mkpath(folder))
        return false;
    QString why;
    switch (SafeFileCopy::copy(file->FilePath(), target, &why)) {
    case SafeFileCopy::Copied:
    // A file that is already there counts as imported, so importing a card twice reports no
    // failures for it.
    case SafeFileCopy::AlreadyPresent:
        return true;
    case SafeFileCopy::DifferentFileExists:
        LogManager::writeInfo(QStringLiteral("Could not save file, a different file of that name exists: ") + target,
                              LogManager::Application);
        return false;
    case SafeFileCopy::Failed:
        break;
    }
    return false;
}
