#include "NetworkFileClient.h"

#include "BsonProtocolEngine.h"
#include "MethodObject.h"
#include "NetworkTokenManager.h"
#include "TevProtocol.h"

#include <QAbstractSocket>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>

namespace {
constexpr int ConnectTimeoutMs = 2000;
}

NetworkFileClient::NetworkFileClient(const TevLinkConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_window(new NetworkBuffer(this))
{
    // Not a child: the client may move with its stream, its thread object stays put.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("NetworkFileClient"));
    m_thread->start(QThread::InheritPriority);
}

NetworkFileClient::~NetworkFileClient()
{
    disconnectFileClient();
    // Deferred deletions still queued on the thread run as it finishes.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool NetworkFileClient::isConnected() const
{
    QMutexLocker locker(&m_lock);
    return m_protocol && !m_linkLost->load();
}

bool NetworkFileClient::connectFileClient()
{
    QMutexLocker locker(&m_lock);
    disconnectFileClient();

    // Connected on the caller's thread, then handed to the protocol and moved with
    // it, so the link's thread never blocks on a connection attempt.
    auto* socket = new QTcpSocket();
    socket->connectToHost(m_config.host, quint16(m_config.port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
    if (!socket->waitForConnected(ConnectTimeoutMs)) {
        delete socket;
        return false;
    }
    // Every window is one request and one answer: waiting for more data to fill a
    // segment only adds latency.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The socket's own buffer takes only message heads and the start of a payload;
    // the message layer reads the rest of a payload from the kernel itself, so file
    // data is not copied twice on arrival.
    socket->setReadBufferSize(SocketBufferSize);

    auto lost = std::make_shared<std::atomic_bool>(false);
    auto markLost = [lost] { lost->store(true); };
    connect(socket, &QAbstractSocket::disconnected, socket, markLost);
    connect(socket, &QAbstractSocket::errorOccurred, socket, markLost);

    auto* protocol = new TevProtocol(socket, m_config);
    protocol->moveToThread(m_thread);
    m_protocol = protocol;
    m_linkLost = lost;
    return true;
}

void NetworkFileClient::disconnectFileClient()
{
    QMutexLocker locker(&m_lock);
    dropReadAhead();
    if (!m_protocol)
        return;
    // Deleted on its own thread, where its socket and timers live; a late answer
    // still arriving there finds no call with its token.
    m_protocol->deleteLater();
    m_protocol = nullptr;
    m_linkLost.reset();
}

bool NetworkFileClient::call(const Request& request, QVariant* result, bool reopen)
{
    QMutexLocker locker(&m_lock);
    if (reopen ? !ensureLink() : !m_protocol)
        return false;
    MethodObject* pending = NetworkTokenManager::addMethodObject();
    // A request that never left has no answer to wait for.
    const bool answered = request(m_protocol, pending) && NetworkTokenManager::waitForSynchronousCall(pending);
    if (answered && result)
        *result = pending->result();
    NetworkTokenManager::removeMethodObject(pending);
    return answered;
}

bool NetworkFileClient::ensureLink()
{
    if (m_protocol && !m_linkLost->load())
        return true;
    if (!m_fileOpen)
        return false;
    // The server or the watchdog closed an idle link: the next request opens the same
    // file on a new one. The position stays, since every read names it.
    if (connectFileClient()) {
        QVariant auth;
        if (call([this](TevProtocol* p, MethodObject* c) { p->sayHello(m_shareKey, c); return true; }, &auth, false)
            && auth.toBool() && sendOpen(m_path, m_mode)) {
            return true;
        }
    }
    disconnectFileClient();
    return false;
}

bool NetworkFileClient::authenticate(const QString& shareKey)
{
    QMutexLocker locker(&m_lock);
    QVariant auth;
    if (!call([&shareKey](TevProtocol* p, MethodObject* c) { p->sayHello(shareKey, c); return true; }, &auth, false))
        return false;
    if (!auth.toBool())
        return false;
    m_shareKey = shareKey;
    return true;
}

bool NetworkFileClient::sendOpen(const QString& path, QIODevice::OpenMode mode)
{
    const QString modeText = (mode & QIODevice::ReadWrite) == QIODevice::WriteOnly
        ? QStringLiteral("write")
        : QStringLiteral("read");
    QVariant open;
    return call([&](TevProtocol* p, MethodObject* c) { return p->openFile(path, modeText, c); }, &open, false)
        && open.toBool();
}

bool NetworkFileClient::openFile(const QString& path, QIODevice::OpenMode mode)
{
    QMutexLocker locker(&m_lock);
    m_pos = 0;
    m_length = -1;
    m_nextWindow = WindowSize;
    dropReadAhead();
    m_window->refill(0, QByteArray());
    m_fileOpen = sendOpen(path, mode);
    if (m_fileOpen) {
        m_path = path;
        m_mode = mode;
    }
    return m_fileOpen;
}

void NetworkFileClient::closeFile()
{
    QMutexLocker locker(&m_lock);
    m_fileOpen = false;
    dropReadAhead();
    if (m_protocol && !m_linkLost->load())
        call([](TevProtocol* p, MethodObject* c) { return p->closeFile(c); }, nullptr, false);
}

qint64 NetworkFileClient::getFileLength()
{
    QMutexLocker locker(&m_lock);
    QVariant length;
    if (!call([](TevProtocol* p, MethodObject* c) { return p->getFileLength(c); }, &length))
        return -1;
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

qint64 NetworkFileClient::size()
{
    QMutexLocker locker(&m_lock);
    if (m_length < 0)
        m_length = getFileLength();
    return m_length;
}

bool NetworkFileClient::seek(qint64 pos)
{
    QMutexLocker locker(&m_lock);
    if (pos < 0)
        return false;
    if (m_window->isInBuffer(pos)) {
        m_pos = pos;
        return true;
    }
    m_pos = pos;
    dropReadAhead();
    return call([pos](TevProtocol* p, MethodObject* c) { return p->setFilePosition(pos, c); }, nullptr);
}

QByteArray NetworkFileClient::read(qint64 maxLength, bool* failed)
{
    QMutexLocker locker(&m_lock);
    // No more room than the rest of the file, so that a huge request allocates
    // nothing big; a read at the end still asks the server.
    qint64 room = qMin(maxLength, 2 * BsonProtocolEngine::MaxPayloadSize);
    if (m_length >= 0)
        room = qMin(room, qMax<qint64>(1, m_length - m_pos));
    QByteArray bytes(int(qMax<qint64>(room, 0)), Qt::Uninitialized);
    const qint64 got = read(bytes.data(), bytes.size(), failed);
    bytes.truncate(int(got));
    return bytes;
}

qint64 NetworkFileClient::read(char* data, qint64 maxLength, bool* failed)
{
    QMutexLocker locker(&m_lock);
    if (failed)
        *failed = false;
    if (maxLength <= 0)
        return 0;
    if (m_window->canRead(m_pos, maxLength)) {
        const qint64 got = m_window->copyTo(m_pos, data, maxLength);
        m_pos += got;
        return got;
    }
    // A read that starts inside the window or at its end goes on where the last one
    // stopped: the window grows, and the next one is asked for at once so that it
    // travels while this one is used. After a jump the window starts small again, so
    // a reader that hops about does not fetch bytes it skips.
    const bool readingOn = m_window->size() > 0 && m_window->isInBuffer(m_pos);
    m_nextWindow = readingOn ? qMin(m_nextWindow * 2, MaxWindowSize) : WindowSize;

    qint64 done = 0;
    bool atEnd = false;
    if (readingOn && !m_aheads.isEmpty() && m_aheads.first().pos == m_window->end()) {
        // The rest of this window, then the windows read ahead: each byte is copied
        // once, straight from the answer to the caller.
        for (;;) {
            const qint64 got = m_window->copyTo(m_pos, data + done, maxLength - done);
            m_pos += got;
            done += got;
            if (done == maxLength || atEnd)
                return done;
            if (m_aheads.isEmpty() || m_aheads.first().pos != m_window->end())
                break;
            QByteArray next;
            if (!takeReadAhead(&next, &atEnd)) {
                // The bytes already copied count; the next read asks again.
                if (done > 0)
                    return done;
                break;
            }
            m_window->refill(m_pos, next);
            if (atEnd)
                dropReadAhead();
            else
                topUpReadAhead();
        }
    }
    dropReadAhead();

    // Bounded by what the message layer accepts after one message; a longer read
    // comes back short and is continued by the caller.
    const qint64 at = m_pos;
    const qint64 count = qMin(qMax(maxLength - done, m_nextWindow), BsonProtocolEngine::MaxPayloadSize);
    QVariant payload;
    if (!call([count, at](TevProtocol* p, MethodObject* c) { return p->readFile(count, at, c); }, &payload)) {
        if (done == 0 && failed)
            *failed = true;
        return done;
    }
    QByteArray bytes = payload.toByteArray();
    payload.clear();
    // More than asked is none of ours: it would describe bytes past the request.
    if (bytes.size() > count)
        bytes.truncate(int(count));
    atEnd = bytes.size() < count;
    m_window->refill(at, bytes);
    bytes.clear();
    if (readingOn && !atEnd)
        topUpReadAhead();
    const qint64 got = m_window->copyTo(m_pos, data + done, maxLength - done);
    m_pos += got;
    return done + got;
}

qint64 NetworkFileClient::readAt(qint64 offset, char* data, qint64 maxLength)
{
    QMutexLocker locker(&m_lock);
    if (offset < 0 || maxLength < 0)
        return -1;
    if (maxLength == 0)
        return 0;
    // The record reader's small reads mostly land here: no request, one copy.
    if (m_window->canRead(offset, maxLength)) {
        const qint64 got = m_window->copyTo(offset, data, maxLength);
        m_pos = offset + got;
        return got;
    }
    if (offset != m_pos && !seek(offset))
        return -1;
    // What the window holds from here first, then on from its end.
    qint64 total = m_window->copyTo(offset, data, maxLength);
    m_pos = offset + total;
    // The length is known once the file is open: at its end no request is needed.
    while (total < maxLength && !(m_length >= 0 && offset + total >= m_length)) {
        bool failed = false;
        const qint64 got = read(data + total, maxLength - total, &failed);
        // A failure part-way is still a failure: a short count would read as the end.
        if (failed)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void NetworkFileClient::topUpReadAhead()
{
    if (!m_protocol || m_linkLost->load())
        return;
    // The first one is sized as the window after this one will be.
    qint64 pos = m_aheads.isEmpty() ? m_window->end() : m_aheads.last().pos + m_aheads.last().count;
    qint64 count = qMin((m_aheads.isEmpty() ? m_nextWindow : m_aheads.last().count) * 2, MaxWindowSize);
    while (m_aheads.size() < ReadAheadDepth && !(m_length >= 0 && pos >= m_length)) {
        MethodObject* ahead = NetworkTokenManager::addMethodObject();
        if (!m_protocol->postReadFile(count, pos, ahead)) {
            NetworkTokenManager::removeMethodObject(ahead);
            return;
        }
        m_aheads.append(Ahead{ahead, pos, count});
        pos += count;
        count = qMin(count * 2, MaxWindowSize);
    }
}

bool NetworkFileClient::takeReadAhead(QByteArray* bytes, bool* atEnd)
{
    if (m_aheads.isEmpty())
        return false;
    const Ahead ahead = m_aheads.takeFirst();
    if (!m_protocol || m_linkLost->load()) {
        NetworkTokenManager::removeMethodObject(ahead.call);
        dropReadAhead();
        return false;
    }
    const bool answered = NetworkTokenManager::waitForSynchronousCall(ahead.call);
    if (answered)
        *bytes = ahead.call->result().toByteArray();
    NetworkTokenManager::removeMethodObject(ahead.call);
    if (!answered) {
        // Those after it are answered after it, if at all: ask anew.
        dropReadAhead();
        return false;
    }
    if (bytes->size() > ahead.count)
        bytes->truncate(int(ahead.count));
    *atEnd = bytes->size() < ahead.count;
    return true;
}

void NetworkFileClient::dropReadAhead()
{
    // Their answers, should they still come, find no call with their tokens.
    for (const Ahead& ahead : qAsConst(m_aheads))
        NetworkTokenManager::removeMethodObject(ahead.call);
    m_aheads.clear();
}

qint64 NetworkFileClient::write(const char* data, qint64 length)
{
    QMutexLocker locker(&m_lock);
    if (!data || length <= 0)
        return length == 0 ? 0 : -1;
    QVariant count;
    if (!call([data, length](TevProtocol* p, MethodObject* c) { return p->writeFile(data, length, c); }, &count))
        return -1;
    bool ok = false;
    const qint64 written = count.toLongLong(&ok);
    return ok ? written : -1;
}
