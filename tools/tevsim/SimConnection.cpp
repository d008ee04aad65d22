/*
 * Reads one client's frames, has the requests answered and writes the replies, altered by the
 * configured faults. Data runs from readIncoming through the frame reader to handle, which
 * collects replies and passes their frames to send and writeNow; a file payload may follow through
 * sendFileSpan. Requests other than Hello are refused until a Hello with the right share key was
 * accepted. closeConnection sets m_closing, which the reading loop, send and the timer check,
 * because the object lives on until the event loop deletes it.
 */
#include "SimConnection.h"

#include "SimServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

#include <openssl/crypto.h>

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

// Milliseconds without a write before a keep-alive is due. The timer ticks about once a second, so
// one goes out roughly 10 to 11 seconds after the last write.
constexpr int KeepAliveMs = 10000;

} // namespace

SimConnection::SimConnection(QTcpSocket* socket, int number, SimServer* server)
    : QObject(server)
    , m_socket(socket)
    , m_number(number)
    , m_server(server)
    , m_reader(server->config().key, server->config().iv)
    , m_writer(server->config().key, server->config().iv)
    , m_requests(server)
    , m_remoteFile(&server->catalog())
{
    // The socket becomes a child of this object, so deleting the connection deletes it too.
    socket->setParent(this);
    // Every reply is one round trip of a remote read; Nagle would hold it back.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &SimConnection::readIncoming);
    // A close started by closeConnection has logged its own reason, so the plain line is kept for
    // other disconnects.
    connect(socket, &QTcpSocket::disconnected, this, [this]() {
        if (!m_closing)
            m_server->log().message(m_number, QStringLiteral("(disconnected)"), QStringLiteral("-"));
        deleteLater();
    });
    m_sinceSend.start();
    if (!server->config().faults.silent)
        m_keepAliveTimer = startTimer(1000, Qt::CoarseTimer);
    server->log().message(number, QStringLiteral("(connected)"), QStringLiteral("-"));
    // Bytes that arrived before readyRead was connected may raise no new signal, so a first read
    // is queued; it runs after the constructor has returned.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &SimConnection::readIncoming);
}

void SimConnection::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_keepAliveTimer || m_closing)
        return;
    if (m_sinceSend.elapsed() > KeepAliveMs)
        writeNow(SimFrameWriter::keepAlive());
}

QString SimConnection::greetingId() const
{
    QString id = m_server->config().serverId;
    // A lowercase id keeps its length but names another server: each letter moves on by one and z
    // wraps to a, so "abz" becomes "bca".
    if (m_server->config().faults.wrongId) {
        for (QChar& c : id)
            c = QChar('a' + (c.unicode() - 'a' + 1) % 26);
    }
    return id;
}

void SimConnection::readIncoming()
{
    if (m_closing)
        return;
    m_reader.append(m_socket->readAll());
    // With coalesce on, send gathers the replies made during this loop in m_burst and they leave
    // in one write after it. Delayed replies come from a timer, when m_inBurst is false again, and
    // are written on their own.
    m_inBurst = m_server->config().faults.coalesce;
    SimMessage message;
    for (;;) {
        QString error;
        const SimFrameReader::Result result = m_reader.next(&message, &error);
        if (result == SimFrameReader::Result::NeedMore)
            break;
        if (result == SimFrameReader::Result::KeepAlive) {
            m_server->log().message(m_number, QStringLiteral("(keep-alive)"), QStringLiteral("-"));
            continue;
        }
        if (result == SimFrameReader::Result::Error) {
            closeConnection(QStringLiteral("malformed frame: ") + error);
            break;
        }
        handle(message);
        if (m_closing)
            break;
    }
    m_inBurst = false;
    if (!m_burst.isEmpty() && !m_closing) {
        const QByteArray burst = m_burst;
        m_burst.clear();
        writeNow(burst);
    }
    m_burst.clear();
}

// The order of the faults matters: a close fault acts before the request is carried out, whereas
// silent and drop act after it, so the request takes effect and just its reply is lost.
void SimConnection::handle(SimMessage& message)
{
    const QString name = message.name();
    SimFields body(message.body(), name);
    qint32 token = 0;
    const bool hasToken = body.int32("token", &token);
    // A token of the wrong type was already noted by int32, so this covers an absent one. In both
    // cases token stays 0, and a HelloResponse carries that 0.
    if (!hasToken && !body.has("token"))
        body.note(QStringLiteral("\"token\" is missing"));
    m_server->log().message(m_number, name, hasToken ? QString::number(token) : QStringLiteral("-"));

    const SimFaults& faults = m_server->config().faults;
    if (faults.closesOn(name)) {
        closeConnection(QStringLiteral("closed on %1 (fault)").arg(name));
        return;
    }

    // A file read's payload goes from the file to the socket when the reply is sent
    // at once and whole; a reply a fault holds back or splits carries its bytes.
    const bool fileDirect = !faults.silent && !faults.byteByByte && !m_inBurst && !faults.drops(name)
        && faults.delayFor(name) <= 0;
    SimReplies replies(&m_writer, faults.unknownName, fileDirect);
    QStringList problems;
    QStringList answers;
    bool hello = false;
    if (name == QLatin1String("Hello")) {
        hello = true;
        bool sync = false;
        QString shareKey;
        body.boolean("sync", &sync);
        body.string("auth", &shareKey);
        const QByteArray given = shareKey.toUtf8();
        const QByteArray& expected = m_server->config().shareKey;
        // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from
        // both sides.
        const bool keyOk = given.size() == expected.size()
            && CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) == 0;
        if (!keyOk)
            problems.append(QStringLiteral("Hello: wrong share key"));
        // Each Hello sets this anew, so a later one with a wrong key takes the greeting back. With
        // authFalse even the right key leaves it false and the requests that follow are ignored.
        m_authenticated = keyOk && !faults.authFalse;
        SimDocument reply;
        reply.int32("token", token).boolean("sync", sync).string("id", greetingId())
            .boolean("auth", m_authenticated);
        replies.add("HelloResponse", reply);
    } else if (!m_authenticated) {
        problems.append(QStringLiteral("%1 ignored: the connection has not been greeted with the share key").arg(name));
    } else if (!m_remoteFile.handle(name, body, message.payload, replies, &problems)
               && !m_requests.handle(name, body, message.payload, replies, &problems, &answers)) {
        // Reached when both handlers returned false; m_requests is asked only after m_remoteFile
        // has declined.
        problems.append(QStringLiteral("unknown request %1 dropped").arg(name));
    }
    for (const QString& note : body.notes())
        m_server->log().problem(m_number, note);
    for (const QString& problem : problems)
        m_server->log().problem(m_number, problem);
    for (const QString& answer : answers)
        m_server->log().answer(m_number, answer);

    if (faults.silent || replies.isEmpty())
        return;
    if (faults.drops(name)) {
        m_server->log().problem(m_number, QStringLiteral("reply to %1 dropped (fault)").arg(name));
        return;
    }
    QList<QByteArray> frames = replies.frames();
    if (hello && faults.oversize)
        frames.append(SimFrameWriter::oversizeHeader());
    if (hello && faults.malformed)
        frames.append(m_writer.malformedFrame(QStringLiteral("VersionNumber")));
    const int delay = faults.delayFor(name);
    if (delay > 0) {
        // The lambda holds its own copy of the frames, since replies is gone by then. Passing this
        // as context cancels the call if the connection is deleted first. Replies to later
        // requests may overtake this one.
        QTimer::singleShot(delay, this, [this, frames]() { send(frames); });
        return;
    }
    const SimReplies::FileSpan& span = replies.fileSpan();
    // The last frame and the file bytes must leave back to back, or the client would take
    // something else for the payload.
    send(frames, span.file != nullptr);
    if (span.file && !m_closing)
        sendFileSpan(span);
}

void SimConnection::sendFileSpan(const SimReplies::FileSpan& span)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // From the page cache to the socket without a copy here, while nothing waits in
    // the socket's own buffer; what the socket does not take now follows through it.
    qint64 sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        off_t offset = off_t(span.pos);
        while (sent < span.count) {
            // sendfile advances offset by what it wrote, so each round continues where the last
            // one stopped. An interrupted call is repeated; a full socket or the end of the file
            // ends the loop.
            const ssize_t n = ::sendfile(int(m_socket->socketDescriptor()), span.file->handle(), &offset,
                                         size_t(span.count - sent));
            if (n > 0)
                sent += n;
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
    if (sent < span.count) {
        // For a span of 500 bytes at 1000 with 300 sent, this reads 200 bytes from 1300.
        const QByteArray rest = SimFrameWriter::readSpan(*span.file, span.pos + sent, span.count - sent);
        if (rest.size() != span.count - sent) {
            // The frame announced more than the file now holds.
            closeConnection(QStringLiteral("the file ended before the payload it announced"));
            return;
        }
        m_socket->write(rest);
        m_socket->flush();
    }
    m_sinceSend.restart();
}

void SimConnection::send(const QList<QByteArray>& frames, bool more)
{
    if (m_closing)
        return;
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray& frame = frames.at(i);
        if (frame.isEmpty()) {
            m_server->log().problem(m_number, QStringLiteral("a reply could not be framed; not sent"));
            continue;
        }
        if (m_inBurst)
            m_burst.append(frame);
        else
            writeNow(frame, more && i == frames.size() - 1);
    }
}

void SimConnection::writeNow(const QByteArray& bytes, bool more)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_server->config().faults.byteByByte) {
        for (const char byte : bytes) {
            m_socket->write(&byte, 1);
            m_socket->flush();
        }
    } else {
        // Straight to the kernel while nothing waits in the socket's own buffer: a
        // reply of file data is then written once, not copied into that buffer first.
        qint64 sent = 0;
        // Sending past a filled buffer would put these bytes ahead of older ones. After a short or
        // failed send the remainder goes through the socket object: if the kernel took 600 of 1000
        // bytes, the last 400.
        if (m_socket->bytesToWrite() == 0) {
            const ssize_t n = ::send(int(m_socket->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
            if (n > 0)
                sent = n;
        }
        if (sent < bytes.size()) {
            m_socket->write(bytes.constData() + sent, bytes.size() - sent);
            m_socket->flush();
        }
    }
    m_sinceSend.restart();
}

void SimConnection::closeConnection(const QString& why)
{
    // Set before abort, which emits disconnected at once. Deletion is deferred because
    // readIncoming and handle may still be running on this object further up the stack.
    m_closing = true;
    m_server->log().problem(m_number, why + QStringLiteral("; connection closed"));
    m_socket->abort();
    deleteLater();
}
