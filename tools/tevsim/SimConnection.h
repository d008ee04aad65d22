#pragma once

#include "SimFrameReader.h"
#include "SimFrameWriter.h"
#include "SimRemoteFile.h"
#include "SimRequestHandler.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QTcpSocket;
class SimServer;

/// One client connection with its own framing state, hello state and remote file.
/// It applies the fault switches to what it sends. Deletes itself when the socket closes.
class SimConnection : public QObject
{
    Q_OBJECT

public:
    SimConnection(QTcpSocket* socket, int number, SimServer* server);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void readIncoming();
    void handle(SimMessage& message);
    /// more: a file's bytes follow the last frame at once.
    void send(const QList<QByteArray>& frames, bool more = false);
    void sendFileSpan(const SimReplies::FileSpan& span);
    void writeNow(const QByteArray& bytes, bool more = false);
    void closeConnection(const QString& why);
    QString greetingId() const;

    QTcpSocket* m_socket;
    int m_number;
    SimServer* m_server;
    SimFrameReader m_reader;
    SimFrameWriter m_writer;
    SimRequestHandler m_requests;
    SimRemoteFile m_remoteFile;
    bool m_authenticated = false;
    bool m_closing = false;
    bool m_inBurst = false;
    QByteArray m_burst;
    QElapsedTimer m_sinceSend;
    int m_keepAliveTimer = 0;
};
