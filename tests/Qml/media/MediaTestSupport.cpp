/*
 * Gives the card window tests their C++ side: doubles for the file library and the storage
 * connection, and a helper object that QML calls. The helper finds the importers and formatters
 * the windows created through the static lists of those classes. It also writes folders of
 * recordings with writeCard(), whose path can then go to recordingsOf() to get playback file
 * objects.
 */
#include "MediaTestSupport.h"

#include "FakeFormatter.h"
#include "FakeImporter.h"
#include "FileLoader.h"
#include "NvrFileName.h"
#include "NvrPlaybackFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTest>
#include <QWindow>

void FakeFileManager::deleteFiles(const QList<QObject*>& files)
{
    for (QObject* object : files) {
        auto* file = qobject_cast<NvrPlaybackFile*>(object);
        // An object with a parent belongs to that parent, so it is neither counted nor deleted.
        // This covers the files from recordingsOf(), which are children of MediaTestSupport.
        if (!file || file->parent())
            continue;
        ++m_released;
        // Deletion waits for the event loop, so QML code still using the file in the current call
        // does not lose it midway; the count above rises at once.
        file->deleteLater();
    }
}

void FakeTevConnection::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit isConnectedChanged();
}

bool FakeTevConnection::connectTev(const QString& ipAddress, int port, const QString& shareKey)
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("connectTev")},
                               {QStringLiteral("address"), ipAddress},
                               {QStringLiteral("port"), port},
                               {QStringLiteral("shareKey"), shareKey}});
    // Reports that the request was accepted but leaves isConnected unchanged and emits nothing.
    // The test decides the outcome by setting isConnected or emitting tevConnected or tevError.
    return true;
}

void FakeTevConnection::refreshRecordDays()
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("refreshRecordDays")}});
}

MediaTestSupport::MediaTestSupport(QObject* parent)
    : QObject(parent)
{
    QDir().mkpath(artifactDir());
}

QString MediaTestSupport::artifactDir() const
{
    return QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR);
}

QObject* MediaTestSupport::lastImporter() const
{
    const auto list = FakeFileImporter::instances();
    return list.isEmpty() ? nullptr : list.last();
}

int MediaTestSupport::importerCount() const
{
    return FakeFileImporter::instances().size();
}

int MediaTestSupport::cancelCount() const
{
    return FakeFileImporter::cancelCount();
}

QObject* MediaTestSupport::lastFormatter() const
{
    const auto list = FakeSdFormatter::instances();
    return list.isEmpty() ? nullptr : list.last();
}

int MediaTestSupport::formatterCount() const
{
    return FakeSdFormatter::instances().size();
}

void MediaTestSupport::setDrives(const QVariantList& drives)
{
    FakeSdFormatter::setDrives(drives);
}

void MediaTestSupport::setFixResult(bool fixed)
{
    FakeSdFormatter::setFixResult(fixed);
}

bool MediaTestSupport::waitExposed(QObject* window) const
{
    auto* shown = qobject_cast<QWindow*>(window);
    // Null or an object that is not a QWindow gives false at once; otherwise the wait ends after
    // at most 10 seconds.
    return shown && QTest::qWaitForWindowExposed(shown, 10000);
}

bool MediaTestSupport::isExposed(QObject* window) const
{
    auto* shown = qobject_cast<QWindow*>(window);
    return shown && shown->isExposed();
}

QString MediaTestSupport::writeCard(const QVariantList& recordings)
{
    // Shared pointers are used because QTemporaryDir cannot be copied, which QList requires of its
    // elements.
    auto dir = std::make_shared<QTemporaryDir>();
    if (!dir->isValid())
        return QString();
    // Keeps the folder on disk as long as this object lives. Without this entry the directory
    // would be removed on return and the caller would get a dead path.
    m_cards.append(dir);
    for (const QVariant& entry : recordings) {
        const QVariantMap spec = entry.toMap();
        NvrFileName name;
        name.channels = QStringLiteral("1234");
        name.start = spec.value(QStringLiteral("start")).toDateTime();
        // Without a seconds key the recording lasts a minute: a start of 08:00:00 gives an end of
        // 08:01:00.
        name.end = name.start.addSecs(spec.value(QStringLiteral("seconds"), 60).toInt());
        name.ignitionOn = spec.value(QStringLiteral("ignition"), true).toBool();
        name.eventFlags = spec.value(QStringLiteral("eventFlags"), 0).toInt();
        name.inputs = spec.value(QStringLiteral("inputs"), 0).toInt();
        // Without a folder key the last part is empty and the recording lands in the card's root.
        const QString folder = dir->path() + QLatin1Char('/') + spec.value(QStringLiteral("folder")).toString();
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name.toString());
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // Sets the length without writing data, so a test can ask for large recordings cheaply.
        file.resize(spec.value(QStringLiteral("size"), 1024).toLongLong());
        file.close();
    }
    return dir->path();
}

QList<QObject*> MediaTestSupport::recordingsOf(const QString& folder, const QVariantList& selected)
{
    QList<QObject*> list;
    const QStringList paths = FileLoader::recordingPaths(folder);
    for (int i = 0; i < paths.size(); ++i) {
        auto* file = new NvrPlaybackFile(paths.at(i), NvrPlaybackFile::Local);
        file->setParent(this);
        // Together with the parent set above, this keeps the QML garbage collector from deleting a
        // file that the test still uses.
        QQmlEngine::setObjectOwnership(file, QQmlEngine::CppOwnership);
        // Indices count in the order of recordingPaths(), so a selection of [0, 2] marks the first
        // and third path.
        file->setSelected(selected.contains(i));
        list.append(file);
    }
    return list;
}
