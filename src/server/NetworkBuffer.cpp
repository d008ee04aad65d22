/*
 * Answers range questions about one cached window of bytes and copies parts of it out, cutting
 * requests at its end.
 */
#include "NetworkBuffer.h"

#include <cstring>

NetworkBuffer::NetworkBuffer(QObject* parent)
    : QObject(parent)
{
}

bool NetworkBuffer::isInBuffer(qint64 pos) const
{
    // With start 100 and 50 bytes, 150 is inside, though a read there yields nothing.
    return pos >= m_start && pos <= end();
}

bool NetworkBuffer::canRead(qint64 pos, qint64 length) const
{
    // Written so that a huge length cannot overflow the sum.
    return pos >= m_start && length >= 0 && length <= end() - pos;
}

QByteArray NetworkBuffer::read(qint64 pos, qint64 length) const
{
    if (length <= 0 || pos < m_start || pos >= end())
        return QByteArray();
    const qint64 offset = pos - m_start;
    // With start 100 and 50 bytes, 40 bytes from 130 become min(40, 50 - 30) = 20.
    const qint64 count = qMin(length, qint64(m_bytes.size()) - offset);
    return m_bytes.mid(int(offset), int(count));
}

qint64 NetworkBuffer::copyTo(qint64 pos, char* data, qint64 length) const
{
    if (length <= 0 || pos < m_start || pos >= end())
        return 0;
    const qint64 offset = pos - m_start;
    const qint64 count = qMin(length, qint64(m_bytes.size()) - offset);
    std::memcpy(data, m_bytes.constData() + offset, size_t(count));
    return count;
}

void NetworkBuffer::refill(qint64 start, const QByteArray& bytes)
{
    m_start = start;
    m_bytes = bytes;
}
