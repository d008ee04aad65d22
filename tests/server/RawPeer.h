/*
 * Runs a scripted server inside the test's own event loop. Bytes from a connection gather in that
 * connection's buffer, takeMessages cuts them into requests, and each request is recorded before
 * handle either answers it as a hello or passes it to the script. The script replies through send
 * or sendLater on the socket it is given. Tests read the public counters and lists to see what the
 * client did.
 */
#pragma once

#include "PeerCodec.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// A storage server written in the test on loopback: it answers the hello as told and
// hands every other request to a script. Frames come from PeerCodec, not from the
// client's code.
class RawPeer : public QObject
{
    Q_OBJECT
public:
    enum Hello { Valid, WrongId, AuthFalse, Silent };
    using Script = std::function<void(const PeerCodec::Message& request, QTcpSocket* socket)>;

    explicit RawPeer(Hello hello = Valid, QObject* parent = nullptr)
        : QObject(parent)
        , m_hello(hello)
    {
        // Port 0 lets the system choose a free port, so port() has to be asked for the real one.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &RawPeer::accept);
    }

    quint16 port() const { return m_server.serverPort(); }
    void setScript(Script script) { m_script = std::move(script); }

    QList<PeerCodec::Message> requests;
    int connections = 0;
    int closedConnections = 0;
    QList<QPointer<QTcpSocket>> sockets;

    static void send(QTcpSocket* socket, bson_t* document, const QByteArray& payload = QByteArray())
    {
        if (socket)
            socket->write(PeerCodec::frame(PeerCodec::take(document), payload));
    }
    /// Answers later, on this thread's event loop.
    void sendLater(QTcpSocket* socket, int delayMs, bson_t* document)
    {
        const QByteArray bytes = PeerCodec::frame(PeerCodec::take(document));
        // The socket may be deleted during the delay; the guard then reads null and the reply is
        // dropped. The document is already turned into bytes and freed by this point.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delayMs, this, [guard, bytes]() {
            if (guard)
                guard->write(bytes);
        });
    }
    void closeAll()
    {
        for (const QPointer<QTcpSocket>& socket : qAsConst(sockets)) {
            if (socket)
                socket->close();
        }
    }

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            sockets.append(socket);
            auto* buffer = new QByteArray;
            // The buffer lives as long as the socket, not just until the disconnect, because the
            // readyRead handler may still be using it.
            connect(socket, &QObject::destroyed, this, [buffer]() { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                ++closedConnections;
                // Deletion is put off because a script may close the socket while the readyRead
                // loop below still has requests to handle on it.
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
                buffer->append(socket->readAll());
                for (const PeerCodec::Message& request : PeerCodec::takeMessages(*buffer)) {
                    requests.append(request);
                    handle(request, socket);
                }
            });
        }
    }

    void handle(const PeerCodec::Message& request, QTcpSocket* socket)
    {
        // Only a hello with sync false is answered here; one with another sync value goes to the
        // script. With Silent the request is recorded, but neither answered nor shown to the
        // script.
        if (request.name == QLatin1String("Hello") && request.values.value(QStringLiteral("sync")) == "false") {
            if (m_hello == Silent)
                return;
            const QByteArray id = (m_hello == WrongId ? QStringLiteral("qtex") : PeerCodec::testServerId()).toUtf8();
            send(socket, BCON_NEW("HelloResponse", "{", "sync", BCON_BOOL(false), "id", BCON_UTF8(id.constData()),
                                  "auth", BCON_BOOL(m_hello != AuthFalse), "}"));
            return;
        }
        if (m_script)
            m_script(request, socket);
    }

    QTcpServer m_server;
    Hello m_hello;
    Script m_script;
};
