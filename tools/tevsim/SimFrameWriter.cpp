/*
 * Turns a named BSON body into wire bytes: a four-byte length word, the encrypted envelope, then
 * any payload in clear. A complete frame and a head whose payload follows separately both go
 * through the same envelope step, so they announce sizes alike. The length word covers the cipher
 * text alone; the receiver learns the payload size from "len" inside the envelope. Two further
 * builders produce deliberately broken input for the receiving side.
 */
#include "SimFrameWriter.h"

#include "SimFrameReader.h"

#include <QtEndian>

#include <cstring>

namespace {

// The byte order is fixed whatever the host: 0x400010 becomes the bytes 10 00 40 00.
QByteArray lengthWord(qint32 n)
{
    QByteArray word(4, '\0');
    qToLittleEndian<qint32>(n, reinterpret_cast<uchar*>(word.data()));
    return word;
}

} // namespace

SimFrameWriter::SimFrameWriter(const QByteArray& key, const QByteArray& iv)
    : m_cipher(key, iv)
{
}

QByteArray SimFrameWriter::envelope(const QString& name, const bson_t* body, qint64 payloadLength)
{
    bson_t content;
    bson_init(&content);
    bool announced = false;
    bson_iter_t it;
    // Any "len" of the caller is dropped here and appended again last with the real size: {a: 1,
    // len: 0} with 500 payload bytes becomes {a: 1, len: 500}. Copying it as well would leave two
    // members of that name.
    if (bson_iter_init(&it, body)) {
        while (bson_iter_next(&it)) {
            if (strcmp(bson_iter_key(&it), "len") == 0)
                announced = true;
            else
                bson_append_iter(&content, bson_iter_key(&it), -1, &it);
        }
    }
    // A body that names "len" keeps it, set to the real size, also when that is 0.
    if (payloadLength > 0 || announced)
        BSON_APPEND_INT32(&content, "len", qint32(payloadLength));
    bson_t outer;
    bson_init(&outer);
    const QByteArray key = name.toUtf8();
    bson_append_document(&outer, key.constData(), key.size(), &content);
    const QByteArray document(reinterpret_cast<const char*>(bson_get_data(&outer)), int(outer.len));
    bson_destroy(&outer);
    bson_destroy(&content);
    return document;
}

QByteArray SimFrameWriter::frame(const QString& name, const bson_t* body, const QByteArray& payload)
{
    const QByteArray cipherText = m_cipher.encryptDocument(envelope(name, body, payload.size()));
    // The limit counts the length word and the cipher text but not the payload. An empty result
    // means that no frame could be built, and callers must test for it.
    if (cipherText.isEmpty() || 4 + cipherText.size() > SimFrameReader::MaxFrameBytes)
        return QByteArray();
    QByteArray out;
    out.reserve(4 + cipherText.size() + payload.size());
    out.append(lengthWord(cipherText.size()));
    out.append(cipherText);
    out.append(payload);
    return out;
}

QByteArray SimFrameWriter::head(const QString& name, const bson_t* body, qint64 length)
{
    const QByteArray cipherText = m_cipher.encryptDocument(envelope(name, body, length));
    if (cipherText.isEmpty() || 4 + cipherText.size() > SimFrameReader::MaxFrameBytes)
        return QByteArray();
    return lengthWord(cipherText.size()) + cipherText;
}

QByteArray SimFrameWriter::readSpan(QFileDevice& file, qint64 pos, qint64 count)
{
    QByteArray bytes(int(qMax<qint64>(count, 0)), Qt::Uninitialized);
    qint64 got = 0;
    if (count > 0 && file.seek(pos)) {
        // A single read may return fewer bytes than asked for, so reading goes on until count is
        // reached, the file ends or an error occurs.
        while (got < count) {
            const qint64 n = file.read(bytes.data() + got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    bytes.truncate(int(got));
    return bytes;
}

QByteArray SimFrameWriter::malformedFrame(const QString& name)
{
    bson_t body;
    bson_init(&body);
    QByteArray plain = envelope(name, &body, 0);
    bson_destroy(&body);
    // The zeros fill up the last block: 37 bytes get 11 more. A length already divisible by 16
    // gets a whole extra block, so the last byte is 0 in that case too.
    const int padding = 16 - plain.size() % 16;
    plain.append(QByteArray(padding, '\0'));
    const QByteArray cipherText = m_cipher.encryptRaw(plain);
    return lengthWord(cipherText.size()) + cipherText;
}

QByteArray SimFrameWriter::oversizeHeader()
{
    return lengthWord(qint32(SimFrameReader::MaxFrameBytes + 16));
}

QByteArray SimFrameWriter::keepAlive()
{
    return lengthWord(0);
}
