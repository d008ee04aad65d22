#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

class InstallerSignature;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

/// Looks into the update server's folder of installers for a newer one, downloads
/// it into the "update" folder of the application data, checks the maker's
/// signature and starts it, then quits the program. Nothing starts the check on its
/// own; the user interface only reacts to the signals.
///
/// A download is a detached signature first, then the installer, written under a
/// temporary name that becomes the installer's name only after the check passed.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    /// Starts the installer at an absolute path; true once it runs.
    using Launcher = std::function<bool(const QString& installerPath)>;
    using QuitAction = std::function<void()>;

    static constexpr qint64 defaultDownloadLimit = qint64(1) << 30;
    static constexpr qint64 listingLimit = qint64(8) << 20;
    static constexpr qint64 signatureLimit = qint64(64) << 10;

    /// The build's base location and the channel of the "updateChannel" setting.
    explicit UpdateManager(QObject* parent = nullptr);
    ~UpdateManager() override;

    static UpdateManager* updateManager();

    /// Replaces the build's base location (it ends in "/"); the channel stays.
    void setBaseLocation(const QString& baseLocation);
    /// Replaces the built-in public key (PEM) the installers are checked against.
    void setPublicKey(const QByteArray& publicKeyPem);
    void setLauncher(Launcher launcher);
    void setQuitAction(QuitAction quit);
    /// Installers larger than this are refused.
    void setDownloadLimit(qint64 bytes);

    QString channelUrl() const;
    QString setupFileName() const;
    QString downloadUrl() const;
    /// appDataPath + "/update/".
    static QString downloadFolder();
    /// The manager through which every request goes.
    QNetworkAccessManager* networkAccessManager() const;

    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void installUpdate();
    /// Stops a download, or an installer waiting for the program to become idle;
    /// the file is removed and downloadCanceled emitted. Otherwise does nothing.
    Q_INVOKABLE void cancelUpdate();

signals:
    void newVersionAvailable(const QString& newVersion);
    /// total is -1 while the server has not given a length.
    void downloadProgressUpdate(qlonglong read, qlonglong total);
    void downloadFinished(bool success);
    void downloadCanceled();

public slots:
    void requestReceived(QNetworkReply* reply);
    void readyRead();
    void downloadProgress(qlonglong read, qlonglong total);
    void finishedDownload();
    /// The installer is started detached, and a failed start is seen in the
    /// launcher's result; nothing is left for this to do.
    void error(QProcess::ProcessError error);

private:
    enum class Phase {
        Idle,
        Signature,
        Installer,
        WaitingForIdle
    };

    void parseDirectoryListing(const QString& listing);
    void signatureReceived();
    void startInstallerDownload();
    void abortReply();
    /// Ends the download: removes what was written and reports failure or cancel.
    void endDownload(bool canceled);
    bool keepInstaller();
    void startWhenIdle();
    void startInstallAndExit();

    QString m_channel;
    QString m_channelUrl;
    QString m_setupFileName;
    QString m_downloadUrl;
    QByteArray m_publicKey;
    Launcher m_launcher;
    QuitAction m_quit;
    qint64 m_downloadLimit = defaultDownloadLimit;

    mutable QNetworkAccessManager* m_network = nullptr;
    Phase m_phase = Phase::Idle;
    QPointer<QNetworkReply> m_downloadReply;
    std::unique_ptr<QTemporaryFile> m_downloadFile;
    std::unique_ptr<InstallerSignature> m_check;
    QByteArray m_signature;
    qint64 m_received = 0;
    bool m_canceled = false;
    bool m_failed = false;
    // What the running download fetches, fixed when it starts: a check meanwhile
    // may name another installer.
    QString m_activeFileName;
    QString m_activeUrl;
    QString m_installerPath;
    QMetaObject::Connection m_busyConnection;
};
