/*
 * Cuts a byte stream into keep-alives and decrypted messages. append collects whatever arrived and
 * next is called repeatedly until it returns NeedMore; bytes of an incomplete frame stay buffered.
 * parseFrame decrypts and checks one frame, and a payload it announces is awaited before the
 * message is handed over. After an error the reader stays failed, because the start of the next
 * frame is no longer known.
 */
#include "SimFrameReader.h"

#include <QtEndian>

#include <cstring>

namespace {

// libbson validates nested documents recursively: a frame of nothing but nesting
// would exhaust the stack, so the depth is bounded before validation.
bool withinDepth(bson_iter_t* level, int depth)
{
    if (depth > SimFrameReader::MaxDepth)
        return false;
    // Iteration also stops at malformed data and then counts as within the depth; the validation
    // afterwards reports such damage.
    while (bson_iter_next(level)) {
        if (BSON_ITER_HOLDS_DOCUMENT(level) || BSON_ITER_HOLDS_ARRAY(level)) {
            bson_iter_t child;
            if (!bson_iter_recurse(level, &child) || !withinDepth(&child, depth + 1))
                return false;
        }
    }
    return true;
}

} // namespace

SimFrameReader::SimFrameReader(const QByteArray& key, const QByteArray& iv)
    : m_cipher(key, iv)
{
}

void SimFrameReader::append(const QByteArray& bytes)
{
    m_buffer.append(bytes);
}

// Moves past bytes already used. Clearing or shifting the buffer invalidates pointers into it, so
// next takes its data pointer afresh in each round and copies a payload before calling this.
void SimFrameReader::consume(int count)
{
    m_offset += count;
    // Compacted now and then rather than after every frame.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > 1024 * 1024) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
}

SimFrameReader::Result SimFrameReader::next(SimMessage* message, QString* error)
{
    if (m_failed) {
        *error = QStringLiteral("the stream already failed");
        return Result::Error;
    }
    for (;;) {
        const int available = m_buffer.size() - m_offset;
        const char* data = m_buffer.constData() + m_offset;
        // Checked before marker and length, because payload bytes are raw and could look like
        // either. -1 means that no payload is awaited.
        if (m_payloadPending >= 0) {
            if (available < m_payloadPending)
                return Result::NeedMore;
            m_pending.payload = QByteArray(data, int(m_payloadPending));
            consume(int(m_payloadPending));
            m_payloadPending = -1;
            message->setBody(m_pending.name(), bson_get_data(m_pending.body()), m_pending.body()->len);
            message->payload = m_pending.payload;
            m_pending.reset();
            return Result::Message;
        }
        if (available < 4)
            return Result::NeedMore;
        // The marker is skipped wherever a frame could start. It cannot be mistaken for a length:
        // its first byte is 0x74, so read as a little-endian number it leaves 4 when divided by
        // 16.
        if (memcmp(data, "tevf", 4) == 0) {
            consume(4);
            continue;
        }
        const qint64 n = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(data));
        if (n == 0) {
            consume(4);
            return Result::KeepAlive;
        }
        // The limit is tested before waiting for the frame, so an overlong one is refused from its
        // four length bytes instead of being buffered.
        if (n < 0 || n % 16 != 0 || 4 + n > MaxFrameBytes) {
            m_failed = true;
            if (n < 0)
                *error = QStringLiteral("frame length %1 is negative").arg(n);
            else if (n % 16 != 0)
                *error = QStringLiteral("frame length %1 is not a multiple of 16").arg(n);
            else
                *error = QStringLiteral("frame of %1 bytes is over the limit of %2").arg(4 + n).arg(MaxFrameBytes);
            return Result::Error;
        }
        if (available < 4 + n)
            return Result::NeedMore;
        qint64 payloadLength = 0;
        if (!parseFrame(data + 4, int(n), &m_pending, &payloadLength, error)) {
            m_failed = true;
            return Result::Error;
        }
        // The frame is used up before its payload is looked for. With n = 64 and "len" 1000, 68
        // bytes go now, and the message is held in m_pending until 1000 more have arrived.
        consume(int(4 + n));
        if (payloadLength > 0) {
            m_payloadPending = payloadLength;
            continue;
        }
        message->setBody(m_pending.name(), bson_get_data(m_pending.body()), m_pending.body()->len);
        message->payload.clear();
        m_pending.reset();
        return Result::Message;
    }
}

// The checks build on each other: size before the length field is read, depth before the recursive
// validation, validation before members are used. envelope and bodyData point into document, so
// they are valid only within this call.
bool SimFrameReader::parseFrame(const char* data, int n, SimMessage* message, qint64* payloadLength,
                                QString* error)
{
    QByteArray document;
    if (!m_cipher.decryptDocument(data, n, &document, error))
        return false;
    // The smallest BSON document is 5 bytes: a four-byte length and the closing zero.
    if (document.size() < 5) {
        *error = QStringLiteral("document of %1 bytes is shorter than 5").arg(document.size());
        return false;
    }
    const qint64 declared = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(document.constData()));
    if (declared != document.size()) {
        *error = QStringLiteral("document says %1 bytes but the frame holds %2 before its padding")
                     .arg(declared).arg(document.size());
        return false;
    }
    bson_t envelope;
    const auto* bytes = reinterpret_cast<const uint8_t*>(document.constData());
    if (!bson_init_static(&envelope, bytes, size_t(document.size()))) {
        *error = QStringLiteral("the document is not BSON");
        return false;
    }
    bson_iter_t levels;
    if (!bson_iter_init(&levels, &envelope) || !withinDepth(&levels, 1)) {
        *error = QStringLiteral("the document nests deeper than %1 levels").arg(MaxDepth);
        return false;
    }
    size_t offset = 0;
    if (!bson_validate(&envelope, BSON_VALIDATE_UTF8, &offset)) {
        *error = QStringLiteral("the document is not valid BSON (at byte %1)").arg(offset);
        return false;
    }
    bson_iter_t it;
    if (!bson_iter_init(&it, &envelope) || !bson_iter_next(&it)) {
        *error = QStringLiteral("the envelope is empty");
        return false;
    }
    const QString name = QString::fromUtf8(bson_iter_key(&it));
    if (name.isEmpty() || !BSON_ITER_HOLDS_DOCUMENT(&it)) {
        *error = QStringLiteral("the envelope's member \"%1\" is not a named sub-document").arg(name);
        return false;
    }
    uint32_t bodyLength = 0;
    const uint8_t* bodyData = nullptr;
    bson_iter_document(&it, &bodyLength, &bodyData);
    // An envelope has exactly one member, whose key is the message name and whose value is the
    // body.
    if (bson_iter_next(&it)) {
        *error = QStringLiteral("the envelope holds more than one member");
        return false;
    }
    message->setBody(name, bodyData, bodyLength);

    *payloadLength = 0;
    bson_iter_t len;
    // Without "len" the message has no payload, the same as with 0.
    if (bson_iter_init_find(&len, message->body(), "len")) {
        if (!BSON_ITER_HOLDS_INT32(&len)) {
            *error = QStringLiteral("%1: \"len\" is not an int32").arg(name);
            return false;
        }
        const qint64 value = bson_iter_int32(&len);
        if (value < 0 || value > MaxPayloadBytes) {
            *error = QStringLiteral("%1: \"len\" %2 is outside 0..%3").arg(name).arg(value).arg(MaxPayloadBytes);
            return false;
        }
        *payloadLength = value;
    }
    return true;
}
