/*
 * Builds the encrypted frames a test server sends and takes apart those a client writes. Going
 * out, a BSON document passes through take, cbc and frame, which gives a four-byte little-endian
 * cipher length, the cipher text and then the payload in clear. Coming in, takeMessages works on a
 * growing buffer and passes one complete message at a time to decodeStream, which can also be
 * given a whole recording. The frame length leaves out the payload, whose size is the len field of
 * the encrypted body, so a frame must be decrypted before its end is known.
 */
#pragma once

// The far side of the message layer, written apart from the client's code: OpenSSL's
// own CBC mode with its own padding, and libbson for the documents.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <bson.h>
#include <openssl/evp.h>

namespace PeerCodec {

inline QByteArray testKey() { return QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"); }
inline QByteArray testIv() { return QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f"); }
inline QString testServerId() { return QStringLiteral("qtev"); }

inline QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Each call starts again from iv, so frames can be decrypted independently of one another. A
// failed update or final step gives an empty array, for example on bad padding or, with padding
// off, on input that is not a multiple of 16. Pass padding as false to see or supply the padding
// bytes themselves.
inline QByteArray cbc(const QByteArray& input, bool encrypt, bool padding = true,
                      const QByteArray& key = testKey(), const QByteArray& iv = testIv())
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                      reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    // Padding adds up to 16 bytes (32 bytes become 48) and decryption may need a spare block while
    // updating; 32 extra bytes cover both.
    QByteArray output(input.size() + 32, '\0');
    int length = 0;
    int tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    bool ok = EVP_CipherUpdate(context, out, &length, reinterpret_cast<const unsigned char*>(input.constData()),
                               input.size()) == 1;
    ok = ok && EVP_CipherFinal_ex(context, out + length, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return QByteArray();
    output.resize(length + tail);
    return output;
}

inline QByteArray bytesOf(const bson_t* document)
{
    return QByteArray(reinterpret_cast<const char*>(bson_get_data(document)), int(document->len));
}

/// Takes ownership of document (as BCON_NEW returns it).
inline QByteArray take(bson_t* document)
{
    // The copy has to come before the destroy, since bson_get_data points into the document's own
    // storage.
    const QByteArray bytes = bytesOf(document);
    bson_destroy(document);
    return bytes;
}

/// An encrypted frame around a document, with the payload after it.
inline QByteArray frame(const QByteArray& document, const QByteArray& payload = QByteArray())
{
    const QByteArray cipherText = cbc(document, true);
    // The length counts the cipher text only. A 25-byte document pads to 32, so its frame begins
    // with 32 and takes 36 bytes before the payload.
    return le32(cipherText.size()) + cipherText + payload;
}

/// One message read back from what the client wrote.
struct Message {
    QString name;
    QByteArray document;  // the whole envelope
    QByteArray payload;
    /// Every field of the body as "key=type:value", nested keys joined by ".", sorted.
    QStringList fields;
    // Documents and arrays have no entry of their own here, and a repeated key keeps its last
    // value, while fields keeps both.
    QMap<QString, QString> values;  // key -> value text
};

inline QString typeName(bson_type_t type)
{
    switch (type) {
    case BSON_TYPE_INT32: return QStringLiteral("int32");
    case BSON_TYPE_INT64: return QStringLiteral("int64");
    case BSON_TYPE_BOOL: return QStringLiteral("bool");
    case BSON_TYPE_UTF8: return QStringLiteral("string");
    case BSON_TYPE_DATE_TIME: return QStringLiteral("date");
    case BSON_TYPE_DOUBLE: return QStringLiteral("double");
    case BSON_TYPE_DOCUMENT: return QStringLiteral("document");
    case BSON_TYPE_ARRAY: return QStringLiteral("array");
    default: return QStringLiteral("type%1").arg(int(type));
    }
}

// Walks one level and calls itself for a document or array, adding that key and a dot to the
// prefix: {a: {b: 1}} gives the fields a=document and a.b=int32:1. Array elements are keyed by
// their index, as in list.0.
inline void collect(bson_iter_t* iter, const QString& prefix, Message& message)
{
    while (bson_iter_next(iter)) {
        const QString key = prefix + QString::fromUtf8(bson_iter_key(iter));
        const bson_type_t type = bson_iter_type(iter);
        QString value;
        switch (type) {
        case BSON_TYPE_INT32: value = QString::number(bson_iter_int32(iter)); break;
        case BSON_TYPE_INT64: value = QString::number(bson_iter_int64(iter)); break;
        case BSON_TYPE_BOOL: value = bson_iter_bool(iter) ? QStringLiteral("true") : QStringLiteral("false"); break;
        case BSON_TYPE_UTF8: value = QString::fromUtf8(bson_iter_utf8(iter, nullptr)); break;
        case BSON_TYPE_DATE_TIME: value = QString::number(bson_iter_date_time(iter)); break;
        case BSON_TYPE_DOUBLE: value = QString::number(bson_iter_double(iter)); break;
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY: {
            message.fields << key + QLatin1Char('=') + typeName(type);
            bson_iter_t child;
            if (bson_iter_recurse(iter, &child))
                collect(&child, key + QLatin1Char('.'), message);
            continue;
        }
        default: break;
        }
        message.fields << key + QLatin1Char('=') + typeName(type) + QLatin1Char(':') + value;
        message.values.insert(key, value);
    }
}

/// Splits what the client wrote into messages; keep-alives are counted, not returned.
/// ok is false when the stream does not decode.
inline QList<Message> decodeStream(QByteArray stream, bool* ok = nullptr, int* keepAlives = nullptr)
{
    QList<Message> messages;
    if (ok)
        *ok = true;
    if (keepAlives)
        *keepAlives = 0;
    while (stream.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(stream.constData());
        if (length == 0) {
            if (keepAlives)
                ++*keepAlives;
            stream.remove(0, 4);
            continue;
        }
        // The largest length that passes the first two tests is 0x7ffffff0, so 4 + length cannot
        // overflow in the third. A frame cut short counts as an error here, whereas takeMessages
        // waits for the rest.
        if (length < 0 || length % 16 != 0 || stream.size() < 4 + length) {
            if (ok)
                *ok = false;
            break;
        }
        Message message;
        message.document = cbc(stream.mid(4, length), false);
        stream.remove(0, 4 + length);
        // The document and both iterators only point into message.document, so that array must
        // stay unchanged until collect is done.
        bson_t document;
        bson_iter_t iter;
        bson_iter_t body;
        if (message.document.isEmpty()
            || !bson_init_static(&document, reinterpret_cast<const uint8_t*>(message.document.constData()),
                                 size_t(message.document.size()))
            || !bson_iter_init(&iter, &document) || !bson_iter_next(&iter) || !bson_iter_recurse(&iter, &body)) {
            if (ok)
                *ok = false;
            break;
        }
        message.name = QString::fromUtf8(bson_iter_key(&iter));
        collect(&body, QString(), message);
        message.fields.sort();
        // A missing len reads as an empty string and so as 0; the next frame then starts right
        // after the cipher text.
        const int len = message.values.value(QStringLiteral("len")).toInt();
        if (len > 0) {
            message.payload = stream.left(len);
            stream.remove(0, len);
        }
        messages.append(message);
    }
    return messages;
}

/// Takes every complete message from the front of buffer; keep-alives are dropped.
/// ok becomes false on bytes that do not decode (the buffer is then cleared).
inline QList<Message> takeMessages(QByteArray& buffer, bool* ok = nullptr)
{
    QList<Message> messages;
    if (ok)
        *ok = true;
    while (buffer.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(buffer.constData());
        if (length == 0) {
            buffer.remove(0, 4);
            continue;
        }
        if (length < 0 || length % 16 != 0) {
            buffer.clear();
            if (ok)
                *ok = false;
            break;
        }
        if (buffer.size() < 4 + length)
            break;
        const QByteArray document = cbc(buffer.mid(4, length), false);
        bson_t parsed;
        bson_iter_t top;
        bson_iter_t body;
        // Stays 0 when the document cannot be read, so that the bad frame still reaches
        // decodeStream below, which reports it.
        qint64 payloadLength = 0;
        if (!document.isEmpty()
            && bson_init_static(&parsed, reinterpret_cast<const uint8_t*>(document.constData()), size_t(document.size()))
            && bson_iter_init(&top, &parsed) && bson_iter_next(&top) && bson_iter_recurse(&top, &body)
            && bson_iter_find(&body, "len"))
            payloadLength = qMax<qint64>(0, bson_iter_as_int64(&body));
        // A 34-byte document with len 100 needs 4 + 48 + 100 = 152 bytes. Until they are there
        // nothing is removed, and the next call decrypts the frame again.
        if (buffer.size() < 4 + length + payloadLength)
            break;
        bool decoded = false;
        const QList<Message> one = decodeStream(buffer.left(int(4 + length + payloadLength)), &decoded);
        buffer.remove(0, int(4 + length + payloadLength));
        if (!decoded) {
            buffer.clear();
            if (ok)
                *ok = false;
            break;
        }
        messages += one;
    }
    return messages;
}

} // namespace PeerCodec
