#pragma once

#include "BsonProtocolEngine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThread>

#include <functional>

/// One request as the peer received it.
struct PeerRequest {
    int connection = 0;
    QString name;
    int token = 0;
    qint64 count = -1;    ///< ReadFilePayload "count"
    qint64 pos = -1;      ///< ReadFilePayload "pos", -1 when absent
    qint64 position = -1; ///< SetFilePosition "position"
};

class FileServerPeer;

/// The server end of one remote-file link.
class FileServerLink : public BsonProtocolEngine
{
    Q_OBJECT

public:
    FileServerLink(QTcpSocket* socket, int number, FileServerPeer* peer);

public slots:
    void onHello(QBson& message);
    void onOpenFile(QBson& message);
    void onGetFileLength(QBson& message);
    void onSetFilePosition(QBson& message);
    void onReadFilePayload(QBson& message);
    void onWriteFilePayload(QBson& message, QByteArray data);
    void onCloseFile(QBson& message);

private:
    void reply(const QString& name, const QString& request, QBson body, const QByteArray& payload = QByteArray());
    /// Writes the next piece of a payload being trickled, one per event-loop turn;
    /// replies that wait behind it go out once it is done.
    void trickleOn();

    FileServerPeer* m_peer;
    QByteArray m_trickling;
    QList<std::function<void()>> m_waiting;
    int m_number;
    QByteArray m_file;
    bool m_open = false;
    qint64 m_position = 0;
};

/// A storage server for remote-file links on a loopback port, on a thread of its
/// own: serves byte arrays under server paths, logs every request with its
/// arguments, and delays, drops or cuts replies on request.
class FileServerPeer : public QObject
{
    Q_OBJECT

public:
    FileServerPeer(const QByteArray& key, const QByteArray& iv, const QString& shareKey);
    ~FileServerPeer() override;

    bool start();
    quint16 port() const { return m_port; }

    void addFile(const QString& path, const QByteArray& bytes);
    /// The next replies to request name wait this long, one delay per reply.
    void delayReplies(const QString& name, const QList<int>& delaysMs);
    /// Replies to request name are never sent while set.
    void dropReplies(const QString& name, bool drop);
    /// Closes every link from the server's side.
    void closeLinks();
    /// Answers to reads carry at most this many bytes (0: no limit), as a server
    /// may answer short before the end of the file.
    void capReads(qint64 bytes);
    /// Payloads are written in pieces of this many bytes, one per turn of the peer's
    /// event loop (0: at once), so that they arrive split.
    void trickleReplies(int pieceBytes);

    QList<PeerRequest> requests() const;
    QList<PeerRequest> requests(const QString& name) const;
    void clearRequests();
    int connectionCount() const;
    int openLinks() const;

    // Used by the links, on the peer's thread.
    QByteArray key() const { return m_key; }
    QByteArray iv() const { return m_iv; }
    QString shareKey() const { return m_shareKey; }
    bool file(const QString& path, QByteArray* bytes) const;
    void log(const PeerRequest& request);
    /// -1: drop; otherwise the delay in ms for the next reply to name.
    int takeDelay(const QString& name);
    qint64 readCap() const;
    int tricklePiece() const;
    void linkClosed();

private:
    void accept();

    QByteArray m_key;
    QByteArray m_iv;
    QString m_shareKey;
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QList<FileServerLink*> m_links;

    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_files;
    QHash<QString, QList<int>> m_delays;
    QHash<QString, bool> m_drops;
    qint64 m_readCap = 0;
    int m_tricklePiece = 0;
    QList<PeerRequest> m_requests;
    int m_connections = 0;
    int m_open = 0;
};
