#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the update checker's tests: each path
// gets a canned answer, and every request is kept with its headers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class UpdateTestServer : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        /// Whether "Content-Length" is sent; without it the body ends when the
        /// connection closes.
        bool sendLength = true;
        /// A "Location" header (for redirects).
        QByteArray location;
        /// When not negative: only this many body bytes are sent, then the
        /// connection is held open until the server goes.
        int stallAfter = -1;
        /// When positive: the body bytes up to stallAfter go out this many at a
        /// time, one chunk every 20 ms (a slow server).
        int trickle = 0;
        /// When not negative: the connection is closed after this many body bytes,
        /// short of what "Content-Length" announced.
        int closeAfter = -1;
    };

    struct Request
    {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;   // names in lower case
    };

    explicit UpdateTestServer(QObject* parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &UpdateTestServer::accept);
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/quellar5/").arg(m_server.serverPort());
    }

    void setAnswer(const QByteArray& path, const Answer& answer) { m_answers.insert(path, answer); }
    void clear()
    {
        m_answers.clear();
        m_requests.clear();
    }
    QList<Request> requests() const { return m_requests; }
    int requestCount(const QByteArray& path) const
    {
        int count = 0;
        for (const Request& request : m_requests)
            count += request.path == path ? 1 : 0;
        return count;
    }

signals:
    /// A stalled answer has sent its first part.
    void stalled();

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void readRequest(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_buffers.remove(socket);
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.path = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);
        answer(socket, m_answers.value(request.path, notFound()));
    }

    static Answer notFound()
    {
        Answer answer;
        answer.status = 404;
        answer.body = "not here";
        return answer;
    }

    void answer(QTcpSocket* socket, const Answer& answer)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        head += "Connection: close\r\nContent-Type: application/octet-stream\r\n";
        if (answer.sendLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            head += "Location: " + answer.location + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (answer.stallAfter >= 0 && answer.trickle > 0) {
            trickle(socket, answer.body.left(answer.stallAfter), answer.trickle);
            return;
        }
        if (answer.stallAfter >= 0) {
            socket->write(answer.body.left(answer.stallAfter));
            socket->flush();
            emit stalled();
            return;
        }
        socket->write(answer.closeAfter >= 0 ? answer.body.left(answer.closeAfter) : answer.body);
        // Closed once everything is out (a graceful close writes the rest first).
        socket->disconnectFromHost();
    }

    void trickle(QTcpSocket* socket, const QByteArray& body, int chunk)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, body, chunk, sent] {
            socket->write(body.mid(*sent, chunk));
            *sent += chunk;
            if (*sent >= body.size()) {
                timer->stop();
                emit stalled();
            }
        });
        timer->start(20);
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};
