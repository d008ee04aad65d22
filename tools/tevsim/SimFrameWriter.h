#pragma once

#include "SimCipher.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <bson/bson.h>

/// Builds the frames tevsim sends: the envelope {name: body} encrypted, then the
/// payload in clear. The body gets "len" when a payload follows (or when it names "len").
class SimFrameWriter
{
public:
    SimFrameWriter(const QByteArray& key, const QByteArray& iv);

    QByteArray frame(const QString& name, const bson_t* body, const QByteArray& payload = QByteArray());
    /// A frame whose payload is up to count bytes of file from pos, read straight into
    /// the writer's outgoing buffer behind the envelope; *read is what was read (0 when
    /// the read failed). The buffer is reused by the next call once the frame is sent.
    QByteArray fileFrame(const QString& name, const bson_t* body, QFileDevice& file, qint64 pos, qint64 count,
                         qint64* read);
    /// A frame whose last plaintext byte is 0: no valid padding.
    QByteArray malformedFrame(const QString& name);
    /// The length word of a frame one block over the limit, and nothing after it.
    static QByteArray oversizeHeader();
    static QByteArray keepAlive();

private:
    QByteArray envelope(const QString& name, const bson_t* body, qint64 payloadLength);

    SimCipher m_cipher;
    QByteArray m_out;
};
