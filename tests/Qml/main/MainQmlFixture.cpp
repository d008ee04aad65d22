/*
 * Supplies the main window's QML tests with recordings, recorder cards, a test storage server and
 * access to the open windows. Folders, server processes and the private settings store belong to
 * the fixture and last until it is destroyed. startServer builds on configureServer, so the
 * client's settings and the server's command line carry the same cipher values. The volume roots
 * and the TevManager settings are process-wide state, which the destructor resets.
 */
#include "MainQmlFixture.h"

#include "NvrFileManager.h"
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"
#include "Settings.h"
#include "SingleApplication.h"
#include "TevManager.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWindow>

MainQmlFixture::MainQmlFixture(SingleApplication* application, QObject* parent)
    : QObject(parent)
    , m_application(application)
{
}

namespace {
// These three values go both into the private store and onto the server's command line; the two
// sides must agree.
const QString serverKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString serverIv = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString serverId = QStringLiteral("qmlt");
}

MainQmlFixture::~MainQmlFixture()
{
    // An empty provider replaces the one from setVolumeRoots, so the roots of this fixture do not
    // outlast it.
    NvrFileManager::setVolumeRootsProvider({});
    for (const std::unique_ptr<QProcess>& server : m_servers) {
        // Each server is killed and waited for before the members are destroyed, because it works
        // on temporary folders that are deleted with them.
        server->kill();
        server->waitForFinished(20000);
    }
    // TevManager holds a plain pointer to m_serverSettings, so it must let go before that store is
    // destroyed.
    TevManager::tevManager()->setSettings(nullptr);
}

void MainQmlFixture::configureServer(bool configured)
{
    // The folder and store are made on the first call and reused, so later calls change the same
    // settings file.
    if (!m_serverFolder)
        m_serverFolder = std::make_unique<QTemporaryDir>();
    if (!m_serverSettings)
        m_serverSettings = std::make_unique<Settings>(m_serverFolder->filePath(QStringLiteral("setings.ini")),
                                                      QSettings::IniFormat);
    if (configured) {
        m_serverSettings->setValue(QStringLiteral("tevCipherKey"), serverKey);
        m_serverSettings->setValue(QStringLiteral("tevCipherIv"), serverIv);
        m_serverSettings->setValue(QStringLiteral("tevServerId"), serverId);
    } else {
        // Only the key is removed; an IV and server id written by an earlier call stay in the
        // store.
        m_serverSettings->remove(QStringLiteral("tevCipherKey"));
    }
    TevManager::tevManager()->setSettings(m_serverSettings.get());
}

QString MainQmlFixture::serverShareKey() const
{
    return QStringLiteral("qml-share-key");
}

int MainQmlFixture::startServer(const QString& folder)
{
    configureServer(true);
    const QString keyFile = m_serverFolder->filePath(QStringLiteral("share.key"));
    QFile key(keyFile);
    if (!key.open(QIODevice::WriteOnly))
        return 0;
    // The server reads its share key from this file; closing it before the start flushes the whole
    // line to disk.
    key.write(serverShareKey().toUtf8() + '\n');
    key.close();
    auto server = std::make_unique<QProcess>();
    // The server's error output goes straight to the test's own, leaving standard output for the
    // line that names the port.
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(QStringLiteral(TEVSIM_BINARY),
                  {QStringLiteral("--folder"), folder, QStringLiteral("--key"), serverKey, QStringLiteral("--iv"),
                   serverIv, QStringLiteral("--id"), serverId, QStringLiteral("--share-key-file"), keyFile,
                   QStringLiteral("--upload-folder"), m_serverFolder->filePath(QStringLiteral("uploads"))});
    if (!server->waitForStarted(20000))
        return 0;
    QByteArray out;
    // The line may arrive in pieces, so reading goes on until a newline. waitForReadyRead gives up
    // after 60 seconds without data or when the process ends, and the prefix check then decides.
    while (!out.contains('\n') && server->waitForReadyRead(60000))
        out += server->readAllStandardOutput();
    const QByteArray prefix = "tevsim listening on 127.0.0.1:";
    if (!out.startsWith(prefix))
        return 0;
    // Until here the local pointer owns the process, so an early return destroys the QProcess,
    // which kills the server.
    m_servers.push_back(std::move(server));
    return out.mid(prefix.size()).trimmed().toInt();
}

QStringList MainQmlFixture::fileNames(const QString& folder) const
{
    // Subfolders and hidden files are left out.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString MainQmlFixture::newFolder(const QString& name)
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return QString();
    QString path = folder->path();
    // Stored before the subfolder is made, since the temporary folder would be deleted as soon as
    // its owner went out of scope.
    m_folders.push_back(std::move(folder));
    if (!name.isEmpty()) {
        if (!QDir(path).mkdir(name))
            return QString();
        path += QLatin1Char('/') + name;
    }
    return path;
}

bool MainQmlFixture::makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

QString MainQmlFixture::writeRecording(const QString& folder, const QVariantMap& options)
{
    NvrRecordingPlan plan;
    plan.duration = 1.0;
    // The text carries no offset, so "2024-05-01T08:00:00" is read as local time.
    plan.startTime = QDateTime::fromString(options.value(QStringLiteral("start")).toString(), Qt::ISODate);
    // Options left out fall back to the plan's own defaults, here and for the other header fields.
    plan.header.vehicleNumber = options.value(QStringLiteral("vehicle"), plan.header.vehicleNumber).toString();
    plan.header.driverName = options.value(QStringLiteral("driver"), plan.header.driverName).toString();
    plan.header.driverIdNumber = options.value(QStringLiteral("driverId"), plan.header.driverIdNumber).toString();
    plan.name.eventFlags = options.value(QStringLiteral("eventFlags"), 0).toInt();
    plan.name.inputs = options.value(QStringLiteral("inputs"), 0).toInt();
    plan.name.recordType = options.value(QStringLiteral("recordType"), plan.name.recordType).toInt();
    // The option is inverted: leaving it out means the ignition is on.
    plan.name.ignitionOn = !options.value(QStringLiteral("ignitionOff"), false).toBool();
    plan.duration = options.value(QStringLiteral("duration"), plan.duration).toDouble();
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 90);
    plan.channels = {channel};
    NvrWriter writer(plan);
    const QString path = writer.writeInto(folder);
    if (path.isEmpty())
        qWarning("writing a recording failed: %s", qPrintable(writer.error()));
    return path;
}

bool MainQmlFixture::makeCard(const QString& folder)
{
    // The folder must exist already, as opening a file does not create it. A failure on the second
    // file leaves the first in place.
    for (const char* name : {"/version.txt", "/config.txt"}) {
        QFile file(folder + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("1\n");
    }
    return true;
}

void MainQmlFixture::setVolumeRoots(const QStringList& roots)
{
    // The lambda keeps its own copy of the list, because the library calls it after this method
    // has returned.
    NvrFileManager::setVolumeRootsProvider([roots] { return roots; });
}

void MainQmlFixture::handOver(const QString& path)
{
    m_application->playIncomingFile(path);
}

namespace {
QList<QWindow*> windowsOf(const QString& qmlType)
{
    // Types made in QML are named after their file: "SdImportWindow_QMLTYPE_12".
    const QString prefix = qmlType + QStringLiteral("_QML");
    QList<QWindow*> found;
    // Hidden windows are in this list too, so a window counts until it is destroyed, not just
    // until it is closed.
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (QString::fromLatin1(window->metaObject()->className()).startsWith(prefix))
            found.append(window);
    }
    return found;
}
}

QObject* MainQmlFixture::windowOf(const QString& qmlType) const
{
    const QList<QWindow*> found = windowsOf(qmlType);
    return found.isEmpty() ? nullptr : found.first();
}

int MainQmlFixture::windowCount(const QString& qmlType) const
{
    return windowsOf(qmlType).size();
}

bool MainQmlFixture::waitExposed(QObject* window) const
{
    auto* shown = qobject_cast<QWindow*>(window);
    // Null or an object that is not a window gives false at once; otherwise the wait lasts at most
    // 10 seconds.
    return shown && QTest::qWaitForWindowExposed(shown, 10000);
}
