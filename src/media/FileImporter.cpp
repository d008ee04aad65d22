#include "FileImporter.h"

#include "BusyTasks.h"
#include "FileImportFilter.h"
#include "FileImportJob.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TevManager.h"

#include <QDesktopServices>
#include <QThreadPool>
#include <QUrl>

FileImporter::FileImporter(QObject* parent)
    : QObject(parent)
    , m_cancelRequested(std::make_shared<std::atomic_bool>(false))
{
}

FileImporter::~FileImporter() = default;

void FileImporter::importFilesAsync(FileImportFilter* filter, ImportDestination destination)
{
    // Cleared here rather than on the pool, so that a cancel made right after the
    // start is never lost.
    m_cancelRequested->store(false);

    FileImportJob::Setup setup;
    setup.hasFilter = filter != nullptr;
    if (filter)
        setup.criteria = filter->criteria();
    setup.destination = destination;
    setup.importLocation =
        SettingsManager::settingsManager()->persistantSettings()->value(QStringLiteral("importLocation")).toString();
    setup.connection = TevManager::tevManager();
    setup.cancelRequested = m_cancelRequested;

    auto* job = new FileImportJob(setup);
    connect(job, &FileImportJob::fileImportStarted, this, &FileImporter::fileImportStarted);
    connect(job, &FileImportJob::fileImportProgress, this, &FileImporter::fileImportProgress);
    connect(job, &FileImportJob::filesImported, this, &FileImporter::filesImported);

    // Held from here so that quitting waits even for a job the pool has not begun.
    auto task = std::make_shared<BusyTask>(QStringLiteral("import"));
    QThreadPool::globalInstance()->start([job, task]() mutable {
        job->importFiles();
        job->deleteLater();
        task.reset();
    });
}

void FileImporter::cancel()
{
    m_cancelRequested->store(true);
}

void FileImporter::openFolder(QString path)
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + path));
}
