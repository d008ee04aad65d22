#pragma once

#include <QByteArray>
#include <QtEndian>

#include <bson.h>

// A document built with libbson itself, the reference for QBson's bytes.
class LibbsonDocument
{
public:
    LibbsonDocument() { bson_init(&m_document); }
    ~LibbsonDocument() { bson_destroy(&m_document); }
    LibbsonDocument(const LibbsonDocument&) = delete;
    LibbsonDocument& operator=(const LibbsonDocument&) = delete;

    bson_t* get() { return &m_document; }
    QByteArray bytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(bson_get_data(&m_document)),
                          int(m_document.len));
    }

    static QByteArray le32(quint32 value)
    {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    }

    // A raw document around body: length prefix, body, terminator.
    static QByteArray raw(const QByteArray& body)
    {
        return le32(quint32(body.size() + 5)) + body + QByteArray(1, '\0');
    }

    // levels sub-documents nested under empty keys, built byte by byte.
    static QByteArray nested(int levels)
    {
        QByteArray bytes;
        bytes.reserve(levels * 7 + 5);
        for (int level = levels; level >= 1; --level) {
            bytes += le32(quint32(5 + 7 * level));
            bytes += '\x03';
            bytes += '\0';
        }
        bytes += le32(5);
        bytes += QByteArray(levels + 1, '\0');
        return bytes;
    }

private:
    bson_t m_document;
};
