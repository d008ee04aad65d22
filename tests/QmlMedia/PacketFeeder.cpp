/*
 * Lends a fixed list of packets to a player and keeps account of them. getFrame claims the next
 * index and hands out the packet's own bytes; releaseFrame strikes them off by address. The set of
 * lent addresses is guarded by the mutex, the counters are atomic.
 */
#include "PacketFeeder.h"

#include "MediaSource.h"

#include <QMutexLocker>

PacketFeeder::PacketFeeder(QVector<QByteArray> packets, qint64 stepMicroseconds, QObject* parent)
    : ImemFrameSource(parent)
    , m_packets(std::move(packets))
    , m_step(stepMicroseconds)
{
}

// Packets still lent out and the handed-out count are left as they are.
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
    // With two packets and a step of 40000, the calls give times 0 and 40000, then -1 until a
    // rewind.
    const int index = m_next.fetch_add(1);
    if (index >= m_packets.size())
        return -1;
    const QByteArray& packet = m_packets.at(index);
    if (m_hook)
        m_hook(packet);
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
    // An address never lent, or already given back, counts as foreign.
    if (!m_outstanding.remove(buffer))
        m_foreignRelease = true;
    return 0;
}

QVector<QByteArray> PacketFeeder::splitAccessUnits(const QByteArray& stream)
{
    return MediaSource::splitAccessUnits(stream).toVector();
}

QVector<QByteArray> PacketFeeder::splitAdtsFrames(const QByteArray& stream)
{
    return MediaSource::splitAdts(stream).toVector();
}
