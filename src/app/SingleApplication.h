#pragma once

#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class NvrPlaybackFile;
class QLocalServer;
class QLocalSocket;

/// The application object. Only one instance runs per user: a later start hands its
/// arguments to the running instance over a local socket and ends in the constructor
/// with exit code 0. The running instance turns handed-over arguments and the
/// system's open-document events into incomingFile.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    /// Largest hand-over accepted; a longer one is dropped unread.
    static constexpr int MaxHandOverSize = 64 * 1024;
    /// A link that has not ended its hand-over by then is dropped.
    static constexpr int HandOverTimeoutMs = 5000;

    /// Performs the single-instance check; ends the process after a hand-over.
    SingleApplication(int& argc, char** argv);
    /// Closes the local server and removes the pid file while it still names this process.
    ~SingleApplication() override;

    /// Builds a local recording for path with its full header and emits incomingFile
    /// with it. The receiver owns it (JavaScript ownership for a QML handler); with no
    /// receiver connected nothing is built.
    void playIncomingFile(const QString& path);

    /// The running instance's argument list from hand-over bytes: cut at the first
    /// NUL, UTF-8, split at "|" keeping empty parts.
    static QStringList parseHandOver(const QByteArray& message);

    /// Where the pid file lives: appDataPath + "/quellar.pid".
    static QString getPidFilePath();
    /// Full path of the local server of the instance with that pid: the per-user
    /// application-data folder + "/" + productShortName + pid.
    static QString serverName(qint64 pid);

signals:
    /// A later start has connected.
    void showUp();
    /// A recording is to be played; the receiver owns it.
    void incomingFile(NvrPlaybackFile* file);

protected:
    /// Plays the file of an open-document event, then handles the event as usual.
    bool event(QEvent* e) override;

private slots:
    void slotConnectionEstablished();
    void readClientData();

private:
    enum class HandOver { Delivered, NoServer, Failed };

    /// -1 when the pid file cannot be read, 0 when its first line is no number.
    static qint64 getRunningPid();
    bool setRunningPid();
    void setMainProcess();
    HandOver handOver(qint64 pid, int argc, char** argv);
    void readFrom(QLocalSocket* socket);
    void finishHandOver(QLocalSocket* socket);
    void dropHandOver(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QLocalSocket* m_socket = nullptr;
    /// Bytes received so far on each link whose hand-over has not ended yet.
    QHash<QLocalSocket*, QByteArray> m_handOvers;
};
