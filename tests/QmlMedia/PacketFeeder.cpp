#include "PacketFeeder.h"

#include <QMutexLocker>

PacketFeeder::PacketFeeder(QVector<QByteArray> packets, qint64 stepMicroseconds, QObject* parent)
    : ImemFrameSource(parent)
    , m_packets(std::move(packets))
    , m_step(stepMicroseconds)
{
}

void PacketFeeder::rewind()
{
    m_next = 0;
}

int PacketFeeder::outstanding() const
{
    QMutexLocker lock(&m_mutex);
    return m_outstanding.size();
}

int PacketFeeder::getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer)
{
    const int index = m_next.fetch_add(1);
    if (index >= m_packets.size())
        return -1;
    const QByteArray& packet = m_packets.at(index);
    *dts = *pts = index * m_step;
    *bufferSize = size_t(packet.size());
    // The packets are never changed, so their bytes stay put until release.
    *buffer = const_cast<char*>(packet.constData());
    {
        QMutexLocker lock(&m_mutex);
        m_outstanding.insert(packet.constData());
    }
    ++m_handedOut;
    return 0;
}

int PacketFeeder::releaseFrame(size_t bufferSize, void* buffer)
{
    Q_UNUSED(bufferSize)
    QMutexLocker lock(&m_mutex);
    if (!m_outstanding.remove(buffer))
        m_foreignRelease = true;
    return 0;
}

QVector<QByteArray> PacketFeeder::splitAccessUnits(const QByteArray& stream)
{
    static const QByteArray delimiter("\x00\x00\x00\x01\x09", 5);
    QVector<QByteArray> units;
    int start = stream.indexOf(delimiter);
    while (start >= 0) {
        const int next = stream.indexOf(delimiter, start + delimiter.size());
        units.append(stream.mid(start, next < 0 ? -1 : next - start));
        start = next;
    }
    return units;
}

QVector<QByteArray> PacketFeeder::splitAdtsFrames(const QByteArray& stream)
{
    QVector<QByteArray> frames;
    int at = 0;
    while (at + 7 <= stream.size()) {
        const auto* bytes = reinterpret_cast<const uchar*>(stream.constData()) + at;
        if (bytes[0] != 0xff || (bytes[1] & 0xf0) != 0xf0)
            break;
        const int length = ((bytes[3] & 0x03) << 11) | (bytes[4] << 3) | (bytes[5] >> 5);
        if (length < 7 || at + length > stream.size())
            break;
        frames.append(stream.mid(at, length));
        at += length;
    }
    return frames;
}
