/*
 * Finds an installer in a channel's folder listing and, on request, downloads, checks and starts
 * it. checkForUpdate supplies the file name and URL without which installUpdate does nothing. An
 * install moves m_phase from Idle through Signature, Installer and WaitingForIdle back to Idle.
 * The signature is fetched first; the installer then streams into a temporary file while
 * InstallerSignature takes in the same bytes. The file gets its final name once the signature
 * verifies, and is launched when BusyTasks reports nothing running. The reply handlers and
 * cancelUpdate cooperate through m_phase, m_downloadReply, m_canceled and m_failed.
 */
#include "UpdateManager.h"

#include "BusyTasks.h"
#include "InstallerLauncher.h"
#include "InstallerSignature.h"
#include "LogManager.h"
#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "UpdateBuildConfig.h"
#include "UpdateListing.h"
#include "UpdateRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QUrl>

namespace {

QString channelFromSettings()
{
    const QString channel = SettingsManager::settingsManager()
                                ->persistantSettings()
                                ->value(QStringLiteral("updateChannel"))
                                .toString();
    return channel.isEmpty() ? QStringLiteral("latest") : channel;
}

// Gives -1 when the server announced no length; callers then skip the comparison with the bytes
// received.
qint64 announcedLength(const QNetworkReply* reply)
{
    const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
    return header.isValid() ? header.toLongLong() : -1;
}

} // namespace

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent),
      m_channel(channelFromSettings()),
      m_publicKey(UpdateBuildConfig::signingKey()),
      m_launcher(launchInstaller),
      m_quit([] { QCoreApplication::quit(); })
{
    setBaseLocation(QString::fromUtf8(UpdateBuildConfig::baseLocation()));
}

UpdateManager::~UpdateManager()
{
    // The replies die with their manager; nothing of theirs may reach this object
    // while it is half gone. A partial installer goes with its temporary file.
    if (m_network) {
        const auto replies = m_network->findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            reply->disconnect();
        delete m_network;
    }
    // A kept installer waiting for its start no longer belongs to a temporary file object, so it
    // has to be removed by hand.
    if (m_phase == Phase::WaitingForIdle)
        QFile::remove(m_installerPath);
}

UpdateManager* UpdateManager::updateManager()
{
    static UpdateManager* const instance = new UpdateManager;
    return instance;
}

void UpdateManager::setBaseLocation(const QString& baseLocation)
{
    // The parts are simply joined: "base/" with channel "latest" gives "base/latest/", so the base
    // location must bring its own trailing slash.
    m_channelUrl = baseLocation + m_channel + QLatin1Char('/');
    if (!m_setupFileName.isEmpty())
        m_downloadUrl = m_channelUrl + m_setupFileName;
}

void UpdateManager::setPublicKey(const QByteArray& publicKeyPem)
{
    m_publicKey = publicKeyPem;
}

void UpdateManager::setLauncher(Launcher launcher)
{
    m_launcher = std::move(launcher);
}

void UpdateManager::setQuitAction(QuitAction quit)
{
    m_quit = std::move(quit);
}

void UpdateManager::setDownloadLimit(qint64 bytes)
{
    m_downloadLimit = bytes;
}

QString UpdateManager::channelUrl() const { return m_channelUrl; }
QString UpdateManager::setupFileName() const { return m_setupFileName; }
QString UpdateManager::downloadUrl() const { return m_downloadUrl; }
// Made on first use: a network manager loads the bearer plugins, which a start
// without an update check need not wait for.
QNetworkAccessManager* UpdateManager::networkAccessManager() const
{
    if (!m_network)
        m_network = new QNetworkAccessManager(const_cast<UpdateManager*>(this));
    return m_network;
}

QString UpdateManager::downloadFolder()
{
    return OemManager::oemManager()->appDataPath() + QStringLiteral("/update/");
}

void UpdateManager::checkForUpdate()
{
    QNetworkReply* reply = networkAccessManager()->get(UpdateRequest::makeRequest(QUrl(m_channelUrl)));
    // The callback can be empty because requestReceived judges the reply and its size itself.
    UpdateRequest::limitSize(reply, listingLimit, [] {});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { requestReceived(reply); });
}

void UpdateManager::requestReceived(QNetworkReply* reply)
{
    // Deletion waits for the event loop, so the reply can still be read in the rest of this
    // method.
    reply->deleteLater();
    if (!UpdateRequest::succeeded(reply))
        return;
    QByteArray listing = reply->readAll();
    if (listing.size() > listingLimit)
        return;
    const int end = listing.indexOf('\0');
    if (end >= 0)
        listing.truncate(end);
    parseDirectoryListing(QString::fromUtf8(listing));
}

void UpdateManager::parseDirectoryListing(const QString& listing)
{
    const QString productName = OemManager::oemManager()->productName();
    const QString version = UpdateListing::findVersion(listing, productName);
    if (version.isEmpty())
        return;
    // Name and URL are stored whether or not the version is newer; the comparison below decides
    // only about the signal.
    m_setupFileName = UpdateListing::installerFileName(productName, version);
    m_downloadUrl = m_channelUrl + m_setupFileName;
    const QString ownVersion = OemManager::oemManager()->productVersion();
    if (UpdateListing::getRevision(version) > UpdateListing::getRevision(ownVersion))
        emit newVersionAvailable(version);
}

void UpdateManager::installUpdate()
{
    // One install at a time: a call during a download or while waiting for idle is ignored.
    if (m_phase != Phase::Idle || m_setupFileName.isEmpty())
        return;

    // Working copies, because a listing parsed during the download may change the originals.
    // Signature, installer and final name must all belong to the same version.
    m_activeFileName = m_setupFileName;
    m_activeUrl = m_downloadUrl;
    m_check = std::make_unique<InstallerSignature>(m_publicKey);
    // Checked before any request goes out, as nothing downloaded could be accepted without a key.
    if (!m_check->hasValidKey()) {
        LogManager::writeError(QStringLiteral("The update cannot be checked: the signing key is not usable"));
        endDownload(false);
        return;
    }
    const QString folder = downloadFolder();
    QDir().mkpath(folder);
    // Under a temporary name until the signature is checked, so that no unchecked
    // installer ever lies under the name that gets started.
    m_downloadFile = std::make_unique<QTemporaryFile>(folder + m_activeFileName + QStringLiteral(".XXXXXX.part"));
    if (!m_downloadFile->open()) {
        LogManager::writeError(QStringLiteral("The update cannot be written to ") + folder + QStringLiteral(": ")
                               + m_downloadFile->errorString());
        endDownload(false);
        return;
    }

    // The results of an earlier attempt are cleared before the request is made, since its handlers
    // decide by these members.
    m_canceled = false;
    m_failed = false;
    m_received = 0;
    m_signature.clear();
    m_phase = Phase::Signature;
    QNetworkReply* reply = networkAccessManager()->get(UpdateRequest::makeRequest(QUrl(m_activeUrl + QStringLiteral(".sig"))));
    m_downloadReply = reply;
    UpdateRequest::limitSize(reply, signatureLimit, [this] { m_failed = true; });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_downloadReply)
            signatureReceived();
    });
}

void UpdateManager::signatureReceived()
{
    QNetworkReply* reply = m_downloadReply;
    // From here on there is no current reply for abortReply to act on; the local pointer stays
    // valid until the event loop runs again.
    m_downloadReply = nullptr;
    reply->deleteLater();
    // Asked before the reply's outcome: an aborted reply also reports an error, and a cancel would
    // otherwise be logged and announced as a failure.
    if (m_canceled) {
        endDownload(true);
        return;
    }
    // A failed request leaves the signature empty, so the single test below covers failure, an
    // empty body and an oversized one.
    if (!m_failed && UpdateRequest::succeeded(reply))
        m_signature = reply->readAll();
    if (m_signature.isEmpty() || m_signature.size() > signatureLimit) {
        LogManager::writeError(QStringLiteral("The update has no usable signature: ") + m_activeUrl
                               + QStringLiteral(".sig"));
        endDownload(false);
        return;
    }
    startInstallerDownload();
}

void UpdateManager::startInstallerDownload()
{
    // The slots connected below ignore their signals in any other phase, so the phase changes
    // before the request is made.
    m_phase = Phase::Installer;
    QNetworkReply* reply = networkAccessManager()->get(UpdateRequest::makeRequest(QUrl(m_activeUrl)));
    m_downloadReply = reply;
    UpdateRequest::limitSize(reply, m_downloadLimit, [this] { m_failed = true; });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateManager::readyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateManager::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &UpdateManager::finishedDownload);
}

// Runs for each arriving block and once more from finishedDownload, to collect what is still
// buffered in the reply.
void UpdateManager::readyRead()
{
    if (m_phase != Phase::Installer || !m_downloadReply || m_failed || !m_downloadFile)
        return;
    const QByteArray data = m_downloadReply->readAll();
    if (data.isEmpty())
        return;
    m_received += data.size();
    const qint64 announced = announcedLength(m_downloadReply);
    // Tested before writing: with 1000 bytes announced and 900 received, a block of 200 makes 1100
    // and is refused without reaching the disk. The download limit also holds when no length was
    // announced.
    if (m_received > m_downloadLimit || (announced >= 0 && m_received > announced)) {
        // The flag must be set before the abort, which makes the reply emit finished.
        // finishedDownload may then run inside that call and release the file and the check, so
        // neither may be used afterwards.
        m_failed = true;
        abortReply();
        return;
    }
    if (m_downloadFile->write(data) != data.size()) {
        LogManager::writeError(QStringLiteral("The update could not be written: ") + m_downloadFile->errorString());
        m_failed = true;
        abortReply();
        return;
    }
    // The check receives exactly the bytes written, in the same order, so the file need not be
    // read again to verify it.
    m_check->addData(data.constData(), data.size());
}

void UpdateManager::downloadProgress(qlonglong read, qlonglong)
{
    // The toolkit reports the bytes read as the total once a body of unknown length
    // has ended; the window shows an unknown length as such until the end.
    if (m_phase == Phase::Installer && m_downloadReply)
        emit downloadProgressUpdate(read, announcedLength(m_downloadReply));
}

void UpdateManager::finishedDownload()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (m_phase != Phase::Installer || !reply || reply != m_downloadReply)
        return;
    // Must come before m_downloadReply is cleared, because readyRead reads through it. A failure
    // in this last block sets m_failed and is caught below.
    if (!m_canceled && !m_failed && reply->error() == QNetworkReply::NoError)
        readyRead();
    m_downloadReply = nullptr;
    reply->deleteLater();
    if (m_canceled) {
        endDownload(true);
        return;
    }

    const qint64 announced = announcedLength(reply);
    // A reply without an error can still be short: 5000 bytes announced and 4200 received is
    // incomplete. With no length announced, the reply's own outcome decides.
    bool complete = !m_failed && UpdateRequest::succeeded(reply) && (announced < 0 || announced == m_received);
    if (complete) {
        // Buffered bytes may reach the disk only now, so a full disk can still fail the download
        // here.
        complete = m_downloadFile->flush();
        m_downloadFile->close();
    }
    if (!complete) {
        LogManager::writeError(QStringLiteral("The update download failed: ") + m_activeUrl
                               + QStringLiteral(" (") + reply->errorString() + QStringLiteral(")"));
        endDownload(false);
        return;
    }
    if (!m_check->verify(m_signature)) {
        LogManager::writeError(QStringLiteral("The downloaded installer failed its signature check: ")
                               + m_activeFileName);
        endDownload(false);
        return;
    }
    // keepInstaller has logged its own reason. It may already have released the temporary file,
    // which endDownload allows for.
    if (!keepInstaller()) {
        endDownload(false);
        return;
    }
    m_check.reset();
    m_signature.clear();
    // The phase is still Installer while receivers run, so an installUpdate called from one of
    // them is ignored.
    emit downloadFinished(true);
    startWhenIdle();
}

void UpdateManager::abortReply()
{
    if (m_downloadReply)
        m_downloadReply->abort();
}

void UpdateManager::endDownload(bool canceled)
{
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile->remove();
        m_downloadFile.reset();
    }
    m_check.reset();
    m_signature.clear();
    // Idle is set before the signals go out, so a receiver may start a new attempt straight away.
    m_phase = Phase::Idle;
    if (canceled)
        emit downloadCanceled();
    else
        emit downloadFinished(false);
}

bool UpdateManager::keepInstaller()
{
    // An absolute path, so that starting the installer does not depend on the working directory.
    const QString installer = QFileInfo(downloadFolder() + m_activeFileName).absoluteFilePath();
    // An earlier file of that name is replaced; rename does not overwrite.
    if (QFileInfo::exists(installer) && !QFile::remove(installer)) {
        LogManager::writeError(QStringLiteral("The earlier installer could not be replaced: ") + installer);
        return false;
    }
    if (!m_downloadFile->rename(installer)) {
        LogManager::writeError(QStringLiteral("The installer could not be stored as ") + installer + QStringLiteral(": ")
                               + m_downloadFile->errorString());
        return false;
    }
    // From here on the file has the installer's name and must outlive its object.
    m_downloadFile->setAutoRemove(false);
    m_downloadFile.reset();
    // The owner needs execute permission to start the file; group and others get no access. On
    // failure the file is deleted explicitly, because automatic removal is already off.
    if (!QFile::setPermissions(installer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        LogManager::writeError(QStringLiteral("The installer could not be made executable: ") + installer);
        QFile::remove(installer);
        return false;
    }
    m_installerPath = installer;
    return true;
}

void UpdateManager::startWhenIdle()
{
    m_phase = Phase::WaitingForIdle;
    BusyTasks* tasks = BusyTasks::busyTasks();
    // Connected before the look, so that a task ending in between is not missed.
    m_busyConnection = connect(tasks, &BusyTasks::busyChanged, this, [this](bool busy) {
        // The state is asked again, so a task begun since the signal was sent still holds the
        // installer back.
        if (!busy && m_phase == Phase::WaitingForIdle && !BusyTasks::busyTasks()->isBusy()) {
            disconnect(m_busyConnection);
            startInstallAndExit();
        }
    });
    if (!tasks->isBusy()) {
        // Nothing to wait for, so the connection must not outlive this call and react to a later
        // task.
        disconnect(m_busyConnection);
        startInstallAndExit();
        return;
    }
    LogManager::writeInfo(QStringLiteral("The installer starts when these tasks have ended: ")
                          + tasks->running().join(QStringLiteral(", ")));
}

void UpdateManager::startInstallAndExit()
{
    // Path and phase are given up before the launch, so that neither cancelUpdate nor the
    // destructor deletes an installer that is already running.
    const QString installer = m_installerPath;
    m_installerPath.clear();
    m_phase = Phase::Idle;
    if (!m_launcher || !m_launcher(installer)) {
        LogManager::writeError(QStringLiteral("The installer could not be started: ") + installer);
        QFile::remove(installer);
        return;
    }
    LogManager::writeInfo(QStringLiteral("Installer started: ") + installer);
    if (m_quit)
        m_quit();
}

void UpdateManager::cancelUpdate()
{
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Signature:
    case Phase::Installer:
        // Only marks and aborts. The handler of the reply's finished signal then cleans up and
        // emits downloadCanceled.
        m_canceled = true;
        abortReply();
        return;
    case Phase::WaitingForIdle:
        // No reply is left to report the end in this phase, so everything is undone here.
        // Disconnecting first keeps the end of a task from starting the removed installer.
        disconnect(m_busyConnection);
        QFile::remove(m_installerPath);
        m_installerPath.clear();
        m_phase = Phase::Idle;
        emit downloadCanceled();
        return;
    }
}

void UpdateManager::error(QProcess::ProcessError)
{
}
