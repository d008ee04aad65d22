#pragma once

#include "SimCipher.h"
#include "SimMessage.h"

#include <QByteArray>
#include <QString>

/// Assembles the encrypted frames a client sends and checks each one strictly: a
/// frame that breaks the framing is an error that ends the connection, so the
/// client's framing is checked by code other than its own.
class SimFrameReader
{
public:
    static constexpr qint64 MaxFrameBytes = 0x400000;
    /// Larger than any upload packet or remote write the program sends.
    static constexpr qint64 MaxPayloadBytes = 16 * 1024 * 1024;
    /// Nesting of documents and arrays accepted in a message.
    static constexpr int MaxDepth = 64;

    enum class Result {
        NeedMore,
        KeepAlive,
        Message,
        Error
    };

    SimFrameReader(const QByteArray& key, const QByteArray& iv);

    void append(const QByteArray& bytes);
    /// The next item of the stream; on Message, *message holds it; on Error, *error says why.
    Result next(SimMessage* message, QString* error);

private:
    bool parseFrame(const char* data, int n, SimMessage* message, qint64* payloadLength, QString* error);
    void consume(int count);

    SimCipher m_cipher;
    QByteArray m_buffer;
    int m_offset = 0;
    bool m_failed = false;
    qint64 m_payloadPending = -1;   // >= 0 while the message in m_pending waits for its payload
    SimMessage m_pending;
};
