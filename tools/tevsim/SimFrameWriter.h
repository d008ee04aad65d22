#pragma once

#include "SimCipher.h"

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

/// Builds the frames tevsim sends: the envelope {name: body} encrypted, then the
/// payload in clear. The body gets "len" when a payload follows (or when it names "len").
class SimFrameWriter
{
public:
    SimFrameWriter(const QByteArray& key, const QByteArray& iv);

    QByteArray frame(const QString& name, const bson_t* body, const QByteArray& payload = QByteArray());
    /// A frame whose last plaintext byte is 0: no valid padding.
    QByteArray malformedFrame(const QString& name);
    /// The length word of a frame one block over the limit, and nothing after it.
    static QByteArray oversizeHeader();
    static QByteArray keepAlive();

private:
    QByteArray envelope(const QString& name, const bson_t* body, qint64 payloadLength);

    SimCipher m_cipher;
};
