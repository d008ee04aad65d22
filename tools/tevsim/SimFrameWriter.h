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
    /// The frame of a reply whose payload of length bytes is sent after it from a
    /// file: the length word and the envelope, announcing that length.
    QByteArray head(const QString& name, const bson_t* body, qint64 length);
    /// count bytes of file from pos; fewer when the file ends sooner or cannot be read.
    static QByteArray readSpan(QFileDevice& file, qint64 pos, qint64 count);
    /// A frame whose last plaintext byte is 0: no valid padding.
    QByteArray malformedFrame(const QString& name);
    /// The length word of a frame one block over the limit, and nothing after it.
    static QByteArray oversizeHeader();
    static QByteArray keepAlive();

private:
    QByteArray envelope(const QString& name, const bson_t* body, qint64 payloadLength);

    SimCipher m_cipher;
};
