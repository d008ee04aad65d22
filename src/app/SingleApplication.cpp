#include "SingleApplication.h"

#include "CommandLineParser.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlEngine>
#include <QSaveFile>
#include <QTimer>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int ConnectTimeoutMs = 100;
const int WriteTimeoutMs = 500;
const int CloseTimeoutMs = 100;
// A Unix socket's path holds at most 107 bytes (108 with the closing zero).
const int MaxSocketPathBytes = 107;

// An owner-only folder of this user; false for anything else (a link, another owner,
// open to others).
bool isPrivateFolder(const QString& folder)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The user's private runtime folder ($XDG_RUNTIME_DIR, else one of ours below the
// temporary folder, made owner-only); empty when none can be had safely.
QString privateRuntimeFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/quellar-runtime-") + QString::number(::geteuid());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return isPrivateFolder(folder) ? folder : QString();
}

// Every argument followed by "|". A relative path is made absolute here: the running
// instance works in its executable's folder, not in ours.
QByteArray handOverMessage(int argc, char** argv)
{
    QByteArray message;
    for (int i = 0; i < argc; ++i) {
        QByteArray argument(argv[i]);
        if (i > 0 && !argument.isEmpty() && !argument.startsWith('-')) {
            const QString path = QFile::decodeName(argument);
            if (QDir::isRelativePath(path))
                argument = QFile::encodeName(QDir::current().absoluteFilePath(path));
        }
        message += argument;
        message += '|';
    }
    return message;
}

bool sameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Real and effective user of the process equal ours.
bool sameUser(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // Read in one go: proc files report no size, so atEnd() cannot be trusted.
    const QList<QByteArray> lines = status.read(16384).split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool realOk = false;
        bool effectiveOk = false;
        return ids.size() >= 2 && ids.at(0).toUInt(&realOk) == ::getuid() && realOk
            && ids.at(1).toUInt(&effectiveOk) == ::geteuid() && effectiveOk;
    }
    return false;
}

// An earlier instance of this program: the process runs this very executable (same
// file, not merely the same name) under the same user.
bool isEarlierInstance(qint64 pid)
{
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    return sameFile(proc + "/exe", "/proc/self/exe") && sameUser(pid);
}

// The pid file names a process that serves no socket. It is ended only when it is an
// earlier instance of ours that hangs; anything else keeps running.
void endHungInstance(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX || pid == QCoreApplication::applicationPid())
        return;
    // The pidfd pins the process: if the pid is reused between the checks and the
    // signal, the signal goes nowhere rather than to the newcomer.
    // Called through syscall(): glibc 2.36 declares its wrappers without C linkage.
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0)
        return;
    if (isEarlierInstance(pid))
        ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
    ::close(process);
}

} // namespace

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    const qint64 pid = getRunningPid();
    if (pid > 0 && pid != applicationPid()) {
        switch (handOver(pid, argc, argv)) {
        case HandOver::Delivered:
            std::exit(EXIT_SUCCESS);
        case HandOver::NoServer:
            endHungInstance(pid);
            break;
        case HandOver::Failed:
            break;
        }
    }
    setMainProcess();
}

SingleApplication::~SingleApplication()
{
    for (QLocalSocket* socket : m_handOvers.keys()) {
        socket->disconnect(this);
        delete socket;
    }
    m_handOvers.clear();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // A later start may have taken over the pid file; its pid stays.
    if (getRunningPid() == applicationPid())
        QFile::remove(getPidFilePath());
}

QString SingleApplication::getPidFilePath()
{
    return OemManager::oemManager()->appDataPath() + QStringLiteral("/quellar.pid");
}

QString SingleApplication::serverName(qint64 pid)
{
    // A full path: a bare name would put the socket in the shared temporary folder.
    OemManager* oem = OemManager::oemManager();
    const QString name = QStringLiteral("%1%2").arg(oem->productShortName()).arg(pid);
    const QString inDataFolder = oem->appDataPath() + QLatin1Char('/') + name;
    if (QFile::encodeName(inDataFolder).size() <= MaxSocketPathBytes)
        return inDataFolder;
    // Too deep for a socket: the user's private runtime folder takes it instead.
    const QString runtime = privateRuntimeFolder();
    if (runtime.isEmpty())
        return inDataFolder;
    return runtime + QLatin1Char('/') + name;
}

qint64 SingleApplication::getRunningPid()
{
    QFile file(getPidFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pid = file.readLine(64).trimmed().toLongLong(&ok, 10);
    return ok ? pid : 0;
}

bool SingleApplication::setRunningPid()
{
    // Written in one step, so a start reading it meanwhile never sees it half-written.
    QSaveFile file(getPidFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(applicationPid()));
    return file.commit();
}

void SingleApplication::setMainProcess()
{
    QDir().mkpath(OemManager::oemManager()->appDataPath());

    // The server listens before the pid file names us: a pid file always leads to a
    // listening instance, and an instance without a server is never taken for a hung one.
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(applicationPid());
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        delete server;
        return;
    }
    if (!setRunningPid()) {
        delete server;
        return;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::slotConnectionEstablished);
}

SingleApplication::HandOver SingleApplication::handOver(qint64 pid, int argc, char** argv)
{
    m_socket = new QLocalSocket(this);
    m_socket->connectToServer(serverName(pid), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(ConnectTimeoutMs)) {
        // Only a socket that nobody serves means the instance is gone or hung; a full
        // backlog or a busy main thread is a live instance.
        const QLocalSocket::LocalSocketError error = m_socket->error();
        delete m_socket;
        m_socket = nullptr;
        if (error == QLocalSocket::ConnectionRefusedError)
            QLocalServer::removeServer(serverName(pid));
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
            ? HandOver::NoServer
            : HandOver::Failed;
    }

    m_socket->write(handOverMessage(argc, argv));
    const QDeadlineTimer deadline(WriteTimeoutMs);
    while (m_socket->bytesToWrite() > 0 && m_socket->state() == QLocalSocket::ConnectedState) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    const bool written = m_socket->bytesToWrite() == 0 && m_socket->state() == QLocalSocket::ConnectedState;
    if (written) {
        // Ends our side: the running instance knows the message is complete.
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        // Once the bytes are written the running instance will read them, busy or not,
        // so the hand-over stands even when it does not close the link in time.
        if (m_socket->state() == QLocalSocket::ConnectedState)
            m_socket->waitForDisconnected(CloseTimeoutMs);
    }
    delete m_socket;
    m_socket = nullptr;
    return written ? HandOver::Delivered : HandOver::Failed;
}

void SingleApplication::slotConnectionEstablished()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_handOvers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, &SingleApplication::readClientData);
        connect(socket, &QLocalSocket::disconnected, this, &SingleApplication::readClientData);
        QTimer::singleShot(HandOverTimeoutMs, socket, [this, socket] { dropHandOver(socket); });
        emit showUp();
    }
}

void SingleApplication::readClientData()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (socket && m_handOvers.contains(socket))
        readFrom(socket);
}

void SingleApplication::readFrom(QLocalSocket* socket)
{
    QByteArray& message = m_handOvers[socket];
    message += socket->read(MaxHandOverSize + 1 - message.size());
    if (message.size() > MaxHandOverSize) {
        dropHandOver(socket);
        return;
    }
    // The message ends with the sender's side of the link.
    if (socket->state() != QLocalSocket::ConnectedState && socket->bytesAvailable() == 0)
        finishHandOver(socket);
}

void SingleApplication::finishHandOver(QLocalSocket* socket)
{
    const QByteArray message = m_handOvers.take(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();

    CommandLineParser parser;
    parser.parseArguments(parseHandOver(message));
    if (!parser.file().isEmpty())
        playIncomingFile(parser.file());
}

void SingleApplication::dropHandOver(QLocalSocket* socket)
{
    if (!m_handOvers.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QStringList SingleApplication::parseHandOver(const QByteArray& message)
{
    const int nul = message.indexOf('\0');
    const QByteArray text = nul >= 0 ? message.left(nul) : message;
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

void SingleApplication::playIncomingFile(const QString& path)
{
    // Counts QML handlers exactly; isSignalConnected() may stay true after one went.
    if (receivers(SIGNAL(incomingFile(NvrPlaybackFile*))) == 0)
        return;
    auto* file = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
    file->ParseFileHeader(false);
    // QML does not own signal arguments by itself; this way the JavaScript collector
    // frees the recording once the window's handler has let it go.
    QQmlEngine::setObjectOwnership(file, QQmlEngine::JavaScriptOwnership);
    emit incomingFile(file);
}

bool SingleApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(e)->file();
        if (!path.isEmpty())
            playIncomingFile(path);
    }
    return QApplication::event(e);
}
