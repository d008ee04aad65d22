#pragma once

#include "NetworkBuffer.h"
#include "TevLinkConfig.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class MethodObject;
class QThread;
class TevProtocol;

/// One link to the storage server for reading a remote file. Every operation blocks
/// the calling thread until the server answers or the call times out; the link's
/// protocol lives on the client's own thread, which receives the answers, so a
/// caller never waits on itself.
class NetworkFileClient : public QObject
{
    Q_OBJECT

public:
    /// The window asked for after a jump, and the least ever asked for.
    static constexpr qint64 WindowSize = 64 * 1024;
    /// Reading on from the window's end doubles the next window up to this size, so
    /// a sequential read costs few round trips.
    static constexpr qint64 MaxWindowSize = 2 * 1024 * 1024;
    /// Windows asked for ahead of a sequential read at a time, so that the link and
    /// the server never wait for the reader to ask.
    static constexpr int ReadAheadDepth = 2;

    /// What the link's socket buffers by itself before the message layer reads.
    static constexpr qint64 SocketBufferSize = 16 * 1024;

    /// Starts the client's thread; no link is made yet.
    explicit NetworkFileClient(const TevLinkConfig& config, QObject* parent = nullptr);
    /// Drops the link and joins the client's thread.
    ~NetworkFileClient() override;

    bool connectFileClient();
    void disconnectFileClient();
    bool authenticate(const QString& shareKey);
    /// "write" for a write-only mode, "read" otherwise; resets the position and the
    /// cached length.
    bool openFile(const QString& path, QIODevice::OpenMode mode);
    void closeFile();

    /// Asks the server; -1 without a link or an answer.
    qint64 getFileLength();
    /// The length, asked once per open file.
    qint64 size();
    /// Local within the window (its end included); otherwise the server is told.
    /// The position becomes pos in any case, since reads name their position.
    bool seek(qint64 pos);
    /// At most maxLength bytes from the position; empty at the end of the file.
    /// Reads beyond the window ask the server for at least one window.
    /// A failed or unanswered request sets *failed and leaves the window as it was.
    QByteArray read(qint64 maxLength, bool* failed = nullptr);
    /// The same into data: the bytes are copied once, from the server's answer.
    /// A read across the window's end goes on in the window read ahead when that
    /// was asked for; it may come back short, never past the end of the file.
    qint64 read(char* data, qint64 maxLength, bool* failed = nullptr);
    /// maxLength bytes at offset, fewer only at the end of the file: the read goes on
    /// across windows. Positioned as seek(offset) would be, then the position
    /// follows the bytes. -1 when the positioning or a request failed.
    qint64 readAt(qint64 offset, char* data, qint64 maxLength);
    /// The number of bytes the server wrote, or -1.
    qint64 write(const char* data, qint64 length);

    qint64 pos() const { return m_pos; }
    bool isConnected() const;
    /// The thread the link's protocol runs on.
    QThread* linkThread() const { return m_thread; }
    const NetworkBuffer* window() const { return m_window; }

private:
    /// Sends the request; false when it could not be handed to the link.
    using Request = std::function<bool(TevProtocol* protocol, MethodObject* call)>;

    /// Sends one request with a call (and token) of its own, so that an answer
    /// arriving after its call timed out cannot complete a later one.
    bool call(const Request& request, QVariant* result, bool reopen = true);
    /// Makes a new link when the last one was closed (by the server or the
    /// watchdog) while a file was open, and opens that file again.
    bool ensureLink();
    bool sendOpen(const QString& path, QIODevice::OpenMode mode);
    /// Asks for the windows after this one, up to ReadAheadDepth, without waiting:
    /// each twice the one before, up to MaxWindowSize.
    void topUpReadAhead();
    /// Waits for the first window read ahead; false when it was not answered (ask anew).
    /// *atEnd when it came back shorter than asked.
    bool takeReadAhead(QByteArray* bytes, bool* atEnd);
    void dropReadAhead();

    TevLinkConfig m_config;
    QThread* m_thread = nullptr;
    TevProtocol* m_protocol = nullptr;
    // Set from the link's thread when its socket goes away; one flag per link, so a
    // late signal of an old socket never marks a newer link as lost.
    std::shared_ptr<std::atomic_bool> m_linkLost;
    NetworkBuffer* m_window = nullptr;
    qint64 m_pos = 0;
    qint64 m_length = -1;
    qint64 m_nextWindow = WindowSize;
    struct Ahead {
        MethodObject* call;
        qint64 pos;
        qint64 count;
    };
    // In the order asked, each starting where the one before ends.
    QVector<Ahead> m_aheads;

    bool m_fileOpen = false;
    QString m_shareKey;
    QString m_path;
    QIODevice::OpenMode m_mode = QIODevice::NotOpen;
    mutable QRecursiveMutex m_lock;
};
