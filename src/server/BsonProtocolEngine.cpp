/*
 * Frames, encrypts and sends BSON envelopes over a device, and on arrival rebuilds, checks and
 * delivers them. readClientData runs a small state machine: with a payload pending it fills that
 * payload, otherwise it collects a length word and then the rest of the frame, which processFrame
 * decodes. A message without payload bytes is dispatched at once; one that announces them waits in
 * the pending members until the last byte is in. Sending converges on sendNow and writeAll, which
 * run on the engine's thread like the timers, so the shared counters and buffers need no lock.
 * Only the pool of spare payload buffers is shared between engines, behind a mutex.
 */
#include "BsonProtocolEngine.h"

#include "Logger.h"
#include "QBson.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimerEvent>
#include <QtEndian>

#include <bson.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// Sent before each clear document, and skipped by the reader wherever it expects a length word.
// Read as a little-endian number it is 0x66766574, far above MaxFrameSize, so it cannot collide
// with an acceptable length.
const char clearMarker[4] = {'t', 'e', 'v', 'f'};
constexpr int initialBufferSize = 16384;

// Walks the document without recursion (a frame may nest far deeper than the call
// stack allows), then lets libbson validate it. Accepts only an envelope: exactly
// one member whose value is a document; name receives its key.
bool validEnvelope(const char* data, qint64 length, QString* name)
{
    // Only a view: the bytes are not copied, so data must stay in place and unchanged until this
    // function returns.
    bson_t document;
    if (!bson_init_static(&document, reinterpret_cast<const uint8_t*>(data), size_t(length)))
        return false;
    // libbson's iterators are over-aligned through an attribute of their typedef, which
    // containers and arrays of the bare type lose; a wrapper keeps it.
    struct alignas(128) Level {
        bson_iter_t iter;
    };
    // One iterator per open level, so that finishing a nested document resumes its parent where it
    // stopped. For {"A": {"x": 1}} the walk enters level 1, runs out there, runs out on level 0,
    // and ends with depth -1 and members 1.
    Level levels[QBson::MaxDepth + 1];
    int depth = 0;
    if (!bson_iter_init(&levels[0].iter, &document))
        return false;
    int members = 0;
    while (depth >= 0) {
        bson_iter_t* iter = &levels[depth].iter;
        if (!bson_iter_next(iter)) {
            // bson_iter_next returns false both at the regular end and on corrupt data; err_off is
            // set only in the second case.
            if (iter->err_off != 0)
                return false;
            --depth;
            continue;
        }
        if (depth == 0) {
            ++members;
            if (members > 1 || !BSON_ITER_HOLDS_DOCUMENT(iter))
                return false;
            *name = QString::fromUtf8(bson_iter_key(iter));
        }
        if (BSON_ITER_HOLDS_DOCUMENT(iter) || BSON_ITER_HOLDS_ARRAY(iter)) {
            // Tested before the next level is written, which keeps the index inside levels.
            if (depth + 1 >= QBson::MaxDepth)
                return false;
            if (!bson_iter_recurse(iter, &levels[depth + 1].iter))
                return false;
            ++depth;
        }
    }
    // An empty document passes the walk without an error but has no message to name.
    if (members != 1)
        return false;
    size_t errorOffset = 0;
    return bson_validate(&document, BSON_VALIDATE_NONE, &errorOffset);
}

// Message names become slot names; nothing but identifier characters may reach the
// meta-object lookup.
bool isMessageName(const QString& name)
{
    // Only ASCII letters, digits and underscores pass, so the later toLatin1 loses nothing, and no
    // bracket or comma can alter the signature that dispatch builds.
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

BsonProtocolEngine::BsonProtocolEngine(QIODevice* device, bool encrypted, bool watchdog,
                                       const QByteArray& key, const QByteArray& iv, QObject* parent)
    : QObject(parent)
    , m_device(device)
    , m_encrypted(encrypted)
    , m_cipher(key, iv)
{
    m_elapsed.start();
    m_lastSendTime = nowSecs();
    m_lastReceiveTime = m_lastSendTime;
    if (m_device) {
        // As a child, the device follows the engine when the engine is moved to another thread.
        m_device->setParent(this);
        connect(m_device, &QIODevice::readyRead, this, &BsonProtocolEngine::readClientData);
    }
    if (watchdog)
        m_watchdogTimer = startTimer(1000, Qt::CoarseTimer);
    m_metricsTimer = startTimer(60000, Qt::CoarseTimer);
}

BsonProtocolEngine::~BsonProtocolEngine()
{
    if (m_watchdogTimer)
        killTimer(m_watchdogTimer);
    killTimer(m_metricsTimer);
    // Reports what was counted since the last one-minute report, which would otherwise be lost.
    emit clientDataMetrics(int(m_bytesSent), int(m_bytesReceived));
    // Set only if the link ends while a message still waits for its payload; the engine owns it
    // until then.
    delete m_pendingBody;
    m_pendingBody = nullptr;
    if (m_device) {
        // Disconnected before closing, so that signals emitted by close() cannot call back into an
        // engine that is being torn down.
        m_device->disconnect(this);
        m_device->close();
        delete m_device;
        m_device = nullptr;
    }
}

QIODevice* BsonProtocolEngine::device() const
{
    return m_device;
}

void BsonProtocolEngine::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Stamps from the old clock cannot be compared with the new one: the difference could look
    // like a long silence and close the link at the first tick.
    m_lastSendTime = nowSecs();
    m_lastReceiveTime = m_lastSendTime;
}

qint64 BsonProtocolEngine::nowSecs() const
{
    // Whole seconds, rounded down: 1999 ms counts as 1.
    const qint64 ms = m_clock ? m_clock() : m_elapsed.elapsed();
    return ms / 1000;
}

bool BsonProtocolEngine::sendBson(QBson& msg, const QByteArray& extra)
{
    return sendBson(msg, extra.isEmpty() ? nullptr : extra.constData(), extra.size());
}

bool BsonProtocolEngine::sendBson(QBson& msg, const char* extra, int extraLen)
{
    if (QThread::currentThread() != thread()) {
        // The socket is only ever touched on its own thread.
        if (!thread()->isRunning())
            return false;
        bool result = false;
        // Capturing by reference is sound because the caller is blocked until the lambda has run,
        // so msg, extra and result outlive it.
        QMetaObject::invokeMethod(
            this, [&]() { result = sendNow(msg, extra, extraLen); }, Qt::BlockingQueuedConnection);
        return result;
    }
    return sendNow(msg, extra, extraLen);
}

bool BsonProtocolEngine::postBson(const QBson& msg)
{
    if (QThread::currentThread() == thread()) {
        QBson copy = msg;
        return sendNow(copy, nullptr, 0);
    }
    if (!thread()->isRunning())
        return false;
    // Dropped with the engine should it be deleted first; a blocking send posted
    // later runs after it.
    QBson copy = msg;
    // The lambda owns its copy, since the caller's msg may be gone when it runs. True means queued
    // here, not sent; a call on the engine's own thread returns the real outcome of the send.
    return QMetaObject::invokeMethod(
        this, [this, copy]() mutable { sendNow(copy, nullptr, 0); }, Qt::QueuedConnection);
}

bool BsonProtocolEngine::sendNow(QBson& msg, const char* extra, int extraLen)
{
    // A negative length, or a length without data, is treated as no payload, so neither the "len"
    // member nor the append below sees it.
    if (extraLen < 0 || (extraLen > 0 && !extra))
        extraLen = 0;
    bool ok = false;
    if (msg.namedChildren.size() == 1) {
        // The length goes into the body, inside the envelope's single member, which is where
        // processFrame looks for it on arrival.
        if (extraLen > 0)
            msg.first()["len"] = extraLen;
        const QByteArray document = msg.toBson();
        if (!document.isEmpty()) {
            QByteArray frame;
            if (m_encrypted) {
                // The length word counts the cipher text only: a document padded to 32 bytes gives
                // a 36-byte frame. The padding is written in place, so the frame gets its full
                // size before the document is copied in.
                const qint64 cipherLength = AesCbcCipher::paddedLength(document.size());
                frame.resize(int(4 + cipherLength));
                qToLittleEndian<qint32>(qint32(cipherLength), frame.data());
                std::memcpy(frame.data() + 4, document.constData(), size_t(document.size()));
                AesCbcCipher::pad(frame.data() + 4, document.size());
                if (!m_cipher.encrypt(frame.data() + 4, cipherLength))
                    frame.clear();
            } else {
                frame.append(clearMarker, 4);
                frame.append(document);
            }
            if (!frame.isEmpty()) {
                // Appended after encryption, so the payload travels in clear, directly behind the
                // frame and in the same buffer.
                if (extraLen > 0)
                    frame.append(extra, extraLen);
                m_bytesSent += frame.size();
                ok = writeAll(frame.constData(), frame.size());
            }
        }
    }
    m_lastSendTime = nowSecs();
    return ok;
}

// Repeats until the device has accepted every byte, waiting up to 100 ms after a partial write to
// let its buffer drain. True means the device took the bytes, not that the peer received them.
bool BsonProtocolEngine::writeAll(const char* data, qint64 length)
{
    if (!m_device || !m_device->isOpen() || !m_device->isWritable())
        return false;
    qint64 offset = 0;
    while (offset < length) {
        const qint64 written = m_device->write(data + offset, length - offset);
        if (written < 0)
            return false;
        offset += written;
        if (offset < length) {
            if (!m_device->isOpen())
                return false;
            m_device->waitForBytesWritten(100);
        }
    }
    return true;
}

void BsonProtocolEngine::timerEvent(QTimerEvent* event)
{
    // Without a watchdog the id stays 0, which Qt never gives to a running timer.
    if (event->timerId() == m_watchdogTimer) {
        watchdogTick();
    } else if (event->timerId() == m_metricsTimer) {
        if (m_bytesSent != 0 || m_bytesReceived != 0) {
            emit clientDataMetrics(int(m_bytesSent), int(m_bytesReceived));
            m_bytesSent = 0;
            m_bytesReceived = 0;
        }
    } else {
        QObject::timerEvent(event);
    }
}

void BsonProtocolEngine::watchdogTick()
{
    if (!m_device || !m_device->isOpen())
        return;
    const qint64 now = nowSecs();
    // Strictly greater, in whole seconds: with the last arrival at second 100, the link is closed
    // at 131, not at 130.
    if (now - m_lastReceiveTime > IdleTimeoutSecs) {
        if (auto* socket = qobject_cast<QAbstractSocket*>(m_device)) {
            Logger::PrintDebug(AnsiColor::Enum(11), "No socket comm for %d seconds, closing socket",
                               IdleTimeoutSecs);
            // abort() drops the connection at once; close() would first try to deliver pending
            // data to a peer that no longer answers.
            socket->abort();
        } else {
            Logger::PrintDebug(AnsiColor::Enum(11), "No client comm for %d seconds, closing connection",
                               IdleTimeoutSecs);
            m_device->close();
        }
        return;
    }
    if (now - m_lastSendTime > KeepAliveSecs) {
        // A zero length word, which the receiving side of this protocol skips as an empty frame.
        // It is written directly because it carries no document to pad or encrypt.
        const char keepAlive[4] = {0, 0, 0, 0};
        writeAll(keepAlive, 4);
        m_lastSendTime = now;
        m_bytesSent += 4;
    }
}

void BsonProtocolEngine::reject(const char* reason)
{
    Logger::PrintError("Malformed message from the server (%s), closing the link", reason);
    // Clears the half-read frame. Callers must stop reading after this, as the position in the
    // stream can no longer be relied on.
    m_frameLength = 0;
    m_frameFill = 0;
    if (m_device)
        m_device->close();
}

void BsonProtocolEngine::readClientData()
{
    if (!m_device)
        return;
    m_lastReceiveTime = nowSecs();
    // A pending payload keeps the loop going even when the device has nothing buffered, because
    // readPayload may still find bytes in the kernel.
    while (m_device && m_device->isOpen() && (m_device->bytesAvailable() > 0 || m_payloadExpected > 0)) {
        if (m_payloadExpected > 0) {
            // Read straight into the payload, which is then handed on without a copy;
            // only what has arrived, so that a slow link costs no more than its bytes.
            bool more = false;
            const qint64 got = readPayload(&more);
            if (got <= 0)
                break;
            m_payloadFill += got;
            m_bytesReceived += got;
            if (m_payloadFill < m_payloadExpected && more) {
                // A long payload is read a batch per turn of the event loop, so that
                // a send handed over from another thread (the next request) goes out
                // while the rest arrives; the socket's notifier brings the next batch.
                break;
            }
            if (m_payloadFill == m_payloadExpected) {
                // Takes ownership back, so the envelope is freed after dispatch returns.
                std::unique_ptr<QBson> envelope(m_pendingBody);
                m_pendingBody = nullptr;
                const QString name = m_pendingName;
                QByteArray payload;
                payload.swap(m_payload);
                // The state is reset before the handler runs, so that it finds the engine ready
                // for the next frame, not still waiting for this payload.
                finishMessage();
                keepForReuse(payload);
                dispatch((*envelope)[name], name, payload, true);
            }
            continue;
        }

        if (m_frameLength == 0) {
            // The word is taken only when all four bytes are there, so a split length word needs
            // no state of its own.
            if (m_device->bytesAvailable() < 4)
                break;
            char word[4];
            if (m_device->read(word, 4) != 4)
                break;
            if (std::memcmp(word, clearMarker, 4) == 0)
                continue;
            const qint32 value = qFromLittleEndian<qint32>(word);
            if (value == 0)
                continue;
            // Checked in 64 bits before any buffer grows.
            qint64 total = 0;
            // The two forms count differently. An encrypted length leaves out its own word, so 32
            // means 36 bytes in all; a clear length is the BSON document's own, which includes the
            // word, so 32 means 32.
            if (m_encrypted) {
                if (value < 0 || value % AesCbcCipher::BlockSize != 0) {
                    reject("bad frame length");
                    return;
                }
                total = 4 + qint64(value);
            } else {
                // The smallest BSON document has 5 bytes: the length and a closing zero.
                if (value < 5) {
                    reject("bad document length");
                    return;
                }
                total = qint64(value);
            }
            if (total > MaxFrameSize) {
                Logger::PrintError("Incoming message too big!");
                m_device->close();
                return;
            }
            // Grows by doubling and never shrinks: a frame of 40000 bytes takes the buffer from
            // 16384 over 32768 to 65536. The size check above limits how far this can go.
            qint64 capacity = qMax<qint64>(m_readBuffer.size(), initialBufferSize);
            while (capacity < total)
                capacity *= 2;
            if (capacity > m_readBuffer.size())
                m_readBuffer.resize(int(capacity));
            // The word is already consumed from the device but is needed again as the first four
            // bytes of a clear document.
            std::memcpy(m_readBuffer.data(), word, 4);
            m_frameFill = 4;
            m_frameLength = total;
        }

        // Never reads past the frame, so that payload bytes behind it stay in the device for
        // readPayload.
        const qint64 got = m_device->read(m_readBuffer.data() + m_frameFill, m_frameLength - m_frameFill);
        if (got <= 0)
            break;
        m_frameFill += got;
        if (m_frameFill == m_frameLength && !processFrame())
            return;
    }
}

bool BsonProtocolEngine::processFrame()
{
    char* data = m_readBuffer.data();
    const qint64 frameLength = m_frameLength;
    const char* document = data;
    qint64 documentLength = frameLength;
    if (m_encrypted) {
        char* cipherText = data + 4;
        const qint64 cipherLength = frameLength - 4;
        // Decrypts in place, so the frame's cipher text is gone afterwards and document points
        // into the read buffer.
        if (!m_cipher.decrypt(cipherText, cipherLength)) {
            reject("cannot decrypt");
            return false;
        }
        documentLength = AesCbcCipher::unpaddedLength(cipherText, cipherLength);
        if (documentLength < 0) {
            reject("bad padding");
            return false;
        }
        document = cipherText;
    }
    // The document's own length must match what the frame carried: 32 cipher bytes that unpad to
    // 20 need a document stating 20.
    if (documentLength < 5 || qFromLittleEndian<qint32>(document) != documentLength) {
        reject("bad document length");
        return false;
    }
    QString name;
    if (!validEnvelope(document, documentLength, &name)) {
        reject("not a valid envelope");
        return false;
    }
    std::unique_ptr<QBson> envelope(new QBson);
    // readFrom gets no length, so it must run after the checks above, which tie the document's
    // stated length to the bytes received.
    if (!envelope->readFrom(document) || envelope->namedChildren.size() != 1) {
        reject("unreadable document");
        return false;
    }
    m_frameLength = 0;
    m_frameFill = 0;
    m_bytesReceived += frameLength;

    QBson& body = (*envelope)[name];
    // The presence of "len" picks the slot, not its value: with "len" 0 the two-argument slot is
    // called with an empty payload, without "len" the one-argument slot.
    const bool hasLen = body.contains(QStringLiteral("len"));
    qint64 len = 0;
    if (hasLen) {
        QBson& lenNode = body[QStringLiteral("len")];
        const bool numeric = lenNode.type == QBson::Int32 || lenNode.type == QBson::Int64
            || lenNode.type == QBson::Double;
        len = numeric ? lenNode.value.toLongLong() : 0;
        if (!numeric || len < 0 || len > MaxPayloadSize) {
            reject("bad payload length");
            return false;
        }
    }
    if (len > 0) {
        // The envelope outlives this call only here; the pending members hold it until
        // readClientData has the whole payload. Setting m_payloadExpected is what switches the
        // reader from frames to payload bytes.
        m_pendingBody = envelope.release();
        m_pendingName = name;
        m_payloadExpected = len;
        m_payloadFill = 0;
        m_payload = reusedBuffer(len);
        return true;
    }
    // body belongs to the local envelope, so the slot may use the reference only while it runs.
    dispatch(body, name, QByteArray(), hasLen);
    return true;
}

qint64 BsonProtocolEngine::readPayload(bool* more)
{
    char* to = m_payload.data() + m_payloadFill;
    const qint64 missing = m_payloadExpected - m_payloadFill;
    const qint64 buffered = m_device->bytesAvailable();
    // Capped at what is missing, so the start of the next frame stays in the device.
    if (buffered > 0)
        return m_device->read(to, qMin(missing, buffered));
#ifdef Q_OS_UNIX
    // What the socket has not buffered yet is taken from the kernel straight into the
    // payload: the bytes of a file read are copied once on this side, not first into
    // the socket's buffer. Only once that buffer is empty, so the order holds.
    auto* socket = qobject_cast<QAbstractSocket*>(m_device);
    if (socket && socket->socketType() == QAbstractSocket::TcpSocket
        && socket->state() == QAbstractSocket::ConnectedState && socket->socketDescriptor() >= 0) {
        // Bounds one turn: with nothing buffered, a 2 MiB payload takes at least four batches.
        // *more is set only by a full batch; after a shorter one the caller asks again and stops
        // at 0.
        const qint64 batch = qMin(missing, DirectReadBatch);
        qint64 got = 0;
        while (got < batch) {
            const ssize_t n = ::recv(int(socket->socketDescriptor()), to + got, size_t(batch - got), MSG_DONTWAIT);
            if (n > 0) {
                got += n;
                *more = got == batch;
                continue;
            }
            // Nothing more yet, or the end of the link: the socket's own notifier sees
            // either when it next looks, and the link's end is handled there.
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        return got;
    }
#endif
    return 0;
}

namespace {
// Shared by the links of the process: a stream opened after another one closed starts
// with its buffers instead of fresh memory.
QMutex& spareLock()
{
    static QMutex lock;
    return lock;
}
QVector<QByteArray>& spares()
{
    static QVector<QByteArray> buffers;
    return buffers;
}
} // namespace

QByteArray BsonProtocolEngine::reusedBuffer(qint64 length)
{
    QMutexLocker locker(&spareLock());
    QVector<QByteArray>& pool = spares();
    // A payload handed out earlier is written again only when no one else holds it
    // any more; the acquire fence pairs with the release of the last holder's copy.
    for (QByteArray& spare : pool) {
        // The pool's own reference is the last one exactly when the array is detached. The first
        // spare that fits is taken, not the best fit.
        if (spare.isDetached() && spare.capacity() >= length) {
            std::atomic_thread_fence(std::memory_order_acquire);
            QByteArray buffer;
            // Leaves a null entry in the pool, which keepForReuse fills first.
            buffer.swap(spare);
            buffer.resize(int(length));
            return buffer;
        }
    }
    // Neither this memory nor a reused buffer is cleared: a payload is dispatched only after
    // m_payloadFill has reached its full length, so each byte has been overwritten.
    return QByteArray(int(length), Qt::Uninitialized);
}

void BsonProtocolEngine::keepForReuse(const QByteArray& payload)
{
    // Small payloads are left to the allocator instead of taking up one of the few places.
    if (payload.size() < ReusedBufferMinSize)
        return;
    QMutexLocker locker(&spareLock());
    QVector<QByteArray>& pool = spares();
    for (QByteArray& spare : pool) {
        if (spare.isNull()) {
            // Shares the bytes with the receiver instead of copying them; reusedBuffer passes over
            // this entry until the receiver lets go.
            spare = payload;
            return;
        }
    }
    if (pool.size() < MaxSpareBuffers) {
        pool.append(payload);
        return;
    }
    // The smallest one makes room.
    auto smallest = std::min_element(pool.begin(), pool.end(),
                                     [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
    // A full pool changes only for a larger buffer: a 1 MiB payload displaces a 64 KiB spare, not
    // the reverse. Receivers still holding the displaced one keep it alive through their own
    // reference.
    if (smallest->capacity() < payload.capacity())
        *smallest = payload;
}

void BsonProtocolEngine::finishMessage()
{
    // Lets go of the payload and returns the reader to frames. The pending envelope is not
    // touched, so the caller must have taken it over before.
    m_payload.clear();
    m_payloadExpected = 0;
    m_payloadFill = 0;
    m_pendingName.clear();
}

void BsonProtocolEngine::dispatch(QBson& body, const QString& name, const QByteArray& payload,
                                  bool withPayload)
{
    if (!isMessageName(name)) {
        Logger::PrintDebug(AnsiColor::Yellow, "Dropped a message with an unusable name");
        return;
    }
    // Written in Qt's normalized form, without spaces, because indexOfMethod compares the text
    // exactly. A message "Data" with payload looks up "onData(QBson&,QByteArray)".
    const QByteArray signature = "on" + name.toLatin1()
        + (withPayload ? QByteArrayLiteral("(QBson&,QByteArray)") : QByteArrayLiteral("(QBson&)"));
    const int index = metaObject()->indexOfMethod(signature.constData());
    // Signals and invokable methods are also found by name, so the type check limits a peer to
    // slots. metaObject() is virtual, which brings in the slots of derived classes.
    if (index < 0 || metaObject()->method(index).methodType() != QMetaMethod::Slot) {
        Logger::PrintDebug(AnsiColor::Yellow, QStringLiteral("No handler for message ") + name);
        return;
    }
    const QMetaMethod method = metaObject()->method(index);
    // A direct call finishes before dispatch returns, which the reference to body depends on.
    if (withPayload)
        method.invoke(this, Qt::DirectConnection, Q_ARG(QBson&, body), Q_ARG(QByteArray, payload));
    else
        method.invoke(this, Qt::DirectConnection, Q_ARG(QBson&, body));
}
