#pragma once

#include "AesCbcCipher.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <functional>

class QBson;
class QIODevice;

/// Turns a byte stream into a two-way stream of messages: one BSON envelope per
/// message (AES-128-CBC encrypted, or in clear form), optionally followed by a clear
/// payload. Each received message goes to the slot "on" + its name of this object.
/// Keeps the link alive and closes it when the peer falls silent. Everything runs on
/// the engine's thread; a send from another thread is handed over and waited for.
class BsonProtocolEngine : public QObject
{
    Q_OBJECT

public:
    /// Largest frame (length word included) accepted; the payload does not count.
    static constexpr qint64 MaxFrameSize = 0x400000;
    /// Largest payload accepted after a message: room for reads of a few MiB.
    static constexpr qint64 MaxPayloadSize = 16 * 1024 * 1024;
    static constexpr int KeepAliveSecs = 10;
    static constexpr int IdleTimeoutSecs = 30;

    /// Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    /// Takes ownership of device. key and iv (16 bytes each) are used in the
    /// encrypted form only.
    BsonProtocolEngine(QIODevice* device, bool encrypted, bool watchdog, const QByteArray& key,
                       const QByteArray& iv, QObject* parent = nullptr);
    ~BsonProtocolEngine() override;

    QIODevice* device() const;

    /// Sends msg (an envelope) with extraLen payload bytes from extra. True when every
    /// byte was handed to the device.
    Q_INVOKABLE bool sendBson(QBson& msg, const char* extra = nullptr, int extraLen = 0);
    bool sendBson(QBson& msg, const QByteArray& extra);
    /// Sends msg (without payload) on the engine's thread, without waiting for it
    /// there; false when that thread does not run. A send handed over later from
    /// the same thread goes out after it.
    bool postBson(const QBson& msg);

    /// Replaces the watchdog's clock (tests drive time by hand); the time stamps
    /// restart from the new clock's now.
    void setClock(Clock clock);
    /// One watchdog turn, as the one-second timer runs it.
    void watchdogTick();

public slots:
    void readClientData();

signals:
    void clientDataMetrics(int bytesSent, int bytesReceived);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool sendNow(QBson& msg, const char* extra, int extraLen);
    bool writeAll(const char* data, qint64 length);
    qint64 nowSecs() const;
    /// Closes the link after a malformed frame.
    void reject(const char* reason);
    /// Checks and decodes the complete frame in the read buffer; false when refused.
    bool processFrame();
    void dispatch(QBson& body, const QString& name, const QByteArray& payload, bool withPayload);
    void finishMessage();
    /// Payload bytes that have arrived, read into the pending payload; 0 when none.
    /// *more when a batch read from the socket ended with bytes still to come.
    qint64 readPayload(bool* more);
    /// A buffer of length bytes for the next payload: one handed out before and no
    /// longer held by anyone, or a new one.
    QByteArray reusedBuffer(qint64 length);
    void keepForReuse(const QByteArray& payload);

    QIODevice* m_device = nullptr;
    bool m_encrypted = true;
    AesCbcCipher m_cipher;
    int m_watchdogTimer = 0;
    int m_metricsTimer = 0;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    qint64 m_lastSendTime = 0;
    qint64 m_lastReceiveTime = 0;

    QByteArray m_readBuffer;
    qint64 m_frameLength = 0;   // whole frame being assembled; 0 while none
    qint64 m_frameFill = 0;
    QByteArray m_payload;
    qint64 m_payloadExpected = 0;
    qint64 m_payloadFill = 0;
    // The parsed message waiting for its payload.
    QBson* m_pendingBody = nullptr;
    QString m_pendingName;
    qint64 m_pendingBytes = 0;

    // Payloads handed out are kept, process-wide, so that their memory serves a later
    // payload once their receivers let go: a remote read then allocates no windows
    // after its first ones, and a new link starts with those of the last.
    static constexpr int MaxSpareBuffers = 6;
    // The most read from the socket into a payload in one turn of the event loop.
    static constexpr qint64 DirectReadBatch = 512 * 1024;
    static constexpr qint64 ReusedBufferMinSize = 64 * 1024;

    qint64 m_bytesSent = 0;
    qint64 m_bytesReceived = 0;
};
