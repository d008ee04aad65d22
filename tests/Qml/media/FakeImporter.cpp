/*
 * Imitates a file importer for tests: it copies no files and opens no folder, but notes each
 * request in the object's own call list. Live importers are found through a static list, and
 * cancellations are also counted across all of them.
 */
#include "FakeImporter.h"

namespace {
QList<FakeFileImporter*>& live()
{
    static QList<FakeFileImporter*> list;
    return list;
}
int& cancels()
{
    static int count = 0;
    return count;
}
} // namespace

FakeFileImporter::FakeFileImporter(QObject* parent)
    : QObject(parent)
{
    live().append(this);
}

FakeFileImporter::~FakeFileImporter()
{
    live().removeAll(this);
}

QList<FakeFileImporter*> FakeFileImporter::instances()
{
    return live();
}

int FakeFileImporter::cancelCount()
{
    return cancels();
}

void FakeFileImporter::importFilesAsync(FakeFileImportFilter* filter, int destination)
{
    QVariantMap call{{QStringLiteral("call"), QStringLiteral("importFilesAsync")},
                     {QStringLiteral("destination"), destination}};
    // The filter's values are copied into the record now, so changing the filter later does not
    // alter it. With a null filter the record holds only call and destination.
    if (filter) {
        call.insert(QStringLiteral("importType"), int(filter->importType));
        call.insert(QStringLiteral("importPath"), filter->importPath);
        call.insert(QStringLiteral("startTime"), filter->startTime);
        call.insert(QStringLiteral("endTime"), filter->endTime);
        call.insert(QStringLiteral("fileList"), filter->fileList);
        call.insert(QStringLiteral("accel"), filter->importAccelEvents);
        call.insert(QStringLiteral("driver"), filter->importDriverEvents);
        call.insert(QStringLiteral("sensor"), filter->importSensorEvents);
        call.insert(QStringLiteral("speed"), filter->importSpeedEvents);
        call.insert(QStringLiteral("includeParking"), filter->includeParkingFiles);
    }
    m_calls.append(call);
}

void FakeFileImporter::cancel()
{
    // This total outlives the importer, unlike its call list, and is not reset between tests, so
    // compare it with its value beforehand.
    ++cancels();
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("cancel")}});
}

void FakeFileImporter::openFolder(const QString& path)
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("openFolder")},
                               {QStringLiteral("path"), path}});
}
