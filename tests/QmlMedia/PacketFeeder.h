#pragma once

#include "ImemFrameSource.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QVector>

#include <atomic>
#include <functional>

/// Feeds a fixed list of packets (access units, audio frames) to a player, one per
/// call, at a fixed time step; then ends the input. Records what the player has not
/// given back yet.
class PacketFeeder : public ImemFrameSource
{
    Q_OBJECT

public:
    PacketFeeder(QVector<QByteArray> packets, qint64 stepMicroseconds, QObject* parent = nullptr);

    /// Starts from the first packet again, for another play of an ended player.
    void rewind();
    /// Called on the player's input thread with every packet handed out.
    void setHandOutHook(std::function<void(const QByteArray&)> hook) { m_hook = std::move(hook); }
    int handedOut() const { return m_handedOut.load(); }
    int outstanding() const;
    bool sawForeignRelease() const { return m_foreignRelease.load(); }

    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override;
    int releaseFrame(size_t bufferSize, void* buffer) override;

    /// Splits an H.264 Annex B stream at its access unit delimiters (00 00 00 01 09).
    static QVector<QByteArray> splitAccessUnits(const QByteArray& stream);
    /// Splits an AAC stream into its ADTS frames.
    static QVector<QByteArray> splitAdtsFrames(const QByteArray& stream);

private:
    const QVector<QByteArray> m_packets;
    const qint64 m_step;
    std::function<void(const QByteArray&)> m_hook;
    std::atomic<int> m_next {0};
    std::atomic<int> m_handedOut {0};
    std::atomic<bool> m_foreignRelease {false};
    mutable QMutex m_mutex;
    QSet<const void*> m_outstanding;
};
