/*
 * Plays the server end of remote-file links: it listens on loopback, gives each accepted socket a
 * link, and answers opens, reads, seeks and closes from byte arrays in memory. A request is first
 * logged in the peer and then answered through reply(), which asks the peer whether to drop, delay
 * or split the answer. The server, sockets and links live on the peer's own thread, and calls from
 * outside that touch them are queued there while the caller waits. Files, settings, counters and
 * the log are shared between threads under one mutex.
 */
#include "FileServerPeer.h"

#include "QBson.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FileServerLink::FileServerLink(QTcpSocket* socket, int number, FileServerPeer* peer)
    : BsonProtocolEngine(socket, true, false, peer->key(), peer->iv())
    , m_peer(peer)
    , m_number(number)
{
}

// Delays are looked up under the request's name, not the response's, and one is used up now even
// if sending comes later. With delays of 50 and 0, the second reply overtakes the first.
void FileServerLink::reply(const QString& name, const QString& request, QBson body, const QByteArray& payload)
{
    const int delay = m_peer->takeDelay(request);
    if (delay < 0)
        return;
    auto send = [this, name, body, payload]() mutable {
        // Checked at sending time because a payload may have started during the delay; an envelope
        // written now would land in the middle of it.
        if (!m_trickling.isEmpty()) {
            // Behind a payload still being written.
            m_waiting.append([this, name, body, payload]() mutable {
                QBson envelope;
                envelope[name] = body;
                sendBson(envelope, payload);
            });
            return;
        }
        QBson envelope;
        const int piece = m_peer->tricklePiece();
        if (piece > 0 && payload.size() > piece) {
            // The envelope leaves without its payload, so it has to announce the full length
            // itself. With pieces of 4, a payload of 10 follows as 4, 4 and 2 bytes.
            body["len"] = payload.size();
            envelope[name] = body;
            sendBson(envelope);
            m_trickling = payload;
            QTimer::singleShot(0, this, &FileServerLink::trickleOn);
            return;
        }
        envelope[name] = body;
        sendBson(envelope, payload);
    };
    if (delay == 0)
        send();
    else
        QTimer::singleShot(delay, this, send);
}

void FileServerLink::trickleOn()
{
    // The size is read anew each turn and may have gone back to 0 mid-payload. Without the minimum
    // of 1, nothing would be removed and the timer would repeat forever.
    const int piece = qMax(1, m_peer->tricklePiece());
    if (device() && device()->isOpen())
        device()->write(m_trickling.left(piece));
    m_trickling.remove(0, piece);
    if (!m_trickling.isEmpty()) {
        QTimer::singleShot(0, this, &FileServerLink::trickleOn);
        return;
    }
    while (!m_waiting.isEmpty() && m_trickling.isEmpty())
        m_waiting.takeFirst()();
}

void FileServerLink::onHello(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("Hello");
    request.token = message["token"].value.toInt();
    // Logged before replying, as in the other slots, so a client that has its answer can rely on
    // the request being in requests(), and dropped replies leave a trace too.
    m_peer->log(request);
    QBson body;
    body["token"] = request.token;
    body["sync"] = true;
    body["id"] = "abcd";
    body["auth"] = message["auth"].value.toString() == m_peer->shareKey();
    reply(QStringLiteral("HelloResponse"), request.name, body);
}

void FileServerLink::onOpenFile(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("OpenFile");
    request.token = message["token"].value.toInt();
    m_peer->log(request);
    // The link holds its own copy, so a later addFile() does not alter an open file. For an
    // unknown path m_file keeps its old bytes, and m_open is what stops them from being served.
    m_open = m_peer->file(message["path"].value.toString(), &m_file);
    m_position = 0;
    QBson body;
    body["token"] = request.token;
    body["open"] = m_open;
    reply(QStringLiteral("OpenFileComplete"), request.name, body);
}

void FileServerLink::onGetFileLength(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("GetFileLength");
    request.token = message["token"].value.toInt();
    m_peer->log(request);
    QBson body;
    body["token"] = request.token;
    body["length"] = (long long)(m_open ? m_file.size() : 0);
    reply(QStringLiteral("GetFileLengthComplete"), request.name, body);
}

void FileServerLink::onSetFilePosition(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("SetFilePosition");
    request.token = message["token"].value.toInt();
    request.position = message["position"].value.toLongLong();
    m_peer->log(request);
    m_position = request.position;
    QBson body;
    body["token"] = request.token;
    reply(QStringLiteral("SetFilePositionComplete"), request.name, body);
}

void FileServerLink::onReadFilePayload(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("ReadFilePayload");
    request.token = message["token"].value.toInt();
    request.count = message["count"].value.toLongLong();
    request.pos = message.contains(QStringLiteral("pos")) ? message["pos"].value.toLongLong() : -1;
    m_peer->log(request);
    const qint64 at = request.pos >= 0 ? request.pos : m_position;
    QByteArray bytes;
    // With 10 bytes stored, a read of 5 at position 8 yields min(5, 2) = 2 bytes; at or past the
    // end it yields none.
    if (m_open && at < m_file.size())
        bytes = m_file.mid(int(at), int(qMin<qint64>(request.count, m_file.size() - at)));
    if (m_peer->readCap() > 0 && bytes.size() > m_peer->readCap())
        bytes.truncate(int(m_peer->readCap()));
    // Advances by what is really sent, even when the request named its own pos: pos 4 capped to 3
    // bytes leaves 7 for the next read without one.
    m_position = at + bytes.size();
    QBson body;
    body["token"] = request.token;
    body["len"] = bytes.size(); // also when 0: the reply always carries a payload
    reply(QStringLiteral("ReadFileComplete"), request.name, body, bytes);
}

// Only the size received is acknowledged; the stored bytes and the position do not change.
void FileServerLink::onWriteFilePayload(QBson& message, QByteArray data)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("WriteFilePayload");
    request.token = message["token"].value.toInt();
    m_peer->log(request);
    QBson body;
    body["token"] = request.token;
    body["count"] = (long long)data.size();
    reply(QStringLiteral("WriteFileComplete"), request.name, body);
}

void FileServerLink::onCloseFile(QBson& message)
{
    PeerRequest request;
    request.connection = m_number;
    request.name = QStringLiteral("CloseFile");
    request.token = message["token"].value.toInt();
    m_peer->log(request);
    m_open = false;
    QBson body;
    body["token"] = request.token;
    reply(QStringLiteral("CloseFileComplete"), request.name, body);
}

FileServerPeer::FileServerPeer(const QByteArray& key, const QByteArray& iv, const QString& shareKey)
    : m_key(key)
    , m_iv(iv)
    , m_shareKey(shareKey)
{
    m_thread.setObjectName(QStringLiteral("FileServerPeer"));
    m_thread.start();
    moveToThread(&m_thread);
}

// Must run on a thread other than the peer's, since a blocking queued call to one's own thread
// deadlocks.
FileServerPeer::~FileServerPeer()
{
    QMetaObject::invokeMethod(this, [this] {
        const QList<FileServerLink*> links = m_links;
        m_links.clear();
        for (FileServerLink* link : links) {
            // Disconnected first, so that a socket closing during deletion does not run the
            // handler set up in accept().
            link->device()->disconnect(this);
            delete link;
        }
        delete m_server;
        m_server = nullptr;
        // An object can only be moved away by the thread it lives in, so it is handed back before
        // that thread ends.
        moveToThread(m_thread.thread());
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool FileServerPeer::start()
{
    bool ok = false;
    QMetaObject::invokeMethod(this, [this, &ok] {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &FileServerPeer::accept);
        // Port 0 lets the system choose a free one. The caller is blocked meanwhile, so ok stays
        // alive and port() is ready once start() returns.
        ok = m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
    }, Qt::BlockingQueuedConnection);
    return ok;
}

void FileServerPeer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        int number = 0;
        {
            QMutexLocker locker(&m_mutex);
            number = ++m_connections;
            ++m_open;
        }
        auto* link = new FileServerLink(socket, number, this);
        m_links.append(link);
        QPointer<FileServerLink> guard(link);
        connect(socket, &QAbstractSocket::disconnected, this, [this, guard] {
            if (!guard)
                return;
            m_links.removeOne(guard.data());
            // Deletion waits for the event loop because the signal may arrive while the link's own
            // code is still on the stack.
            guard->deleteLater();
            linkClosed();
        });
    }
}

void FileServerPeer::closeLinks()
{
    QMetaObject::invokeMethod(this, [this] {
        // Iterates over a copy, since closing can run the disconnect handler at once, and that
        // removes the link from m_links.
        const QList<FileServerLink*> links = m_links;
        for (FileServerLink* link : links)
            link->device()->close();
    }, Qt::BlockingQueuedConnection);
}

void FileServerPeer::addFile(const QString& path, const QByteArray& bytes)
{
    QMutexLocker locker(&m_mutex);
    m_files.insert(path, bytes);
}

void FileServerPeer::delayReplies(const QString& name, const QList<int>& delaysMs)
{
    QMutexLocker locker(&m_mutex);
    // Replaces any delays still pending. A list of 200 and 0 holds back the first reply only; once
    // it is used up, replies go out at once.
    m_delays[name] = delaysMs;
}

void FileServerPeer::capReads(qint64 bytes)
{
    QMutexLocker locker(&m_mutex);
    m_readCap = bytes;
}

void FileServerPeer::trickleReplies(int pieceBytes)
{
    QMutexLocker locker(&m_mutex);
    m_tricklePiece = pieceBytes;
}

qint64 FileServerPeer::readCap() const
{
    QMutexLocker locker(&m_mutex);
    return m_readCap;
}

int FileServerPeer::tricklePiece() const
{
    QMutexLocker locker(&m_mutex);
    return m_tricklePiece;
}

void FileServerPeer::dropReplies(const QString& name, bool drop)
{
    QMutexLocker locker(&m_mutex);
    m_drops[name] = drop;
}

QList<PeerRequest> FileServerPeer::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

QList<PeerRequest> FileServerPeer::requests(const QString& name) const
{
    QList<PeerRequest> result;
    // requests() takes the lock itself; holding it here as well would deadlock, as the mutex is
    // not recursive.
    for (const PeerRequest& request : requests())
        if (request.name == name)
            result.append(request);
    return result;
}

void FileServerPeer::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

int FileServerPeer::connectionCount() const
{
    QMutexLocker locker(&m_mutex);
    // Counts each connection accepted so far and does not fall when one closes, unlike m_open.
    return m_connections;
}

int FileServerPeer::openLinks() const
{
    QMutexLocker locker(&m_mutex);
    return m_open;
}

bool FileServerPeer::file(const QString& path, QByteArray* bytes) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_files.contains(path))
        return false;
    *bytes = m_files.value(path);
    return true;
}

void FileServerPeer::log(const PeerRequest& request)
{
    QMutexLocker locker(&m_mutex);
    m_requests.append(request);
}

int FileServerPeer::takeDelay(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    // Decided before the delay list is touched, so pending delays survive for the time when
    // replies are sent again.
    if (m_drops.value(name))
        return -1;
    QList<int>& delays = m_delays[name];
    return delays.isEmpty() ? 0 : delays.takeFirst();
}

void FileServerPeer::linkClosed()
{
    QMutexLocker locker(&m_mutex);
    --m_open;
}
