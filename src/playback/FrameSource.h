#pragma once

#include "ImemFrameSource.h"
#include "QmlMediaConfig.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

class NvrGenericFrame;
class QmlMediaPlayer;

/// The queue of one channel's video or audio frames, feeding one media player of its
/// own through the in-memory input. The player's input thread calls getFrame() and
/// releaseFrame() by name, synchronously; everything else runs on the main thread.
class FrameSource : public ImemFrameSource
{
    Q_OBJECT

public:
    /// Creates and completes the source's player, fed from this source.
    explicit FrameSource(QmlMediaConfig::ImemCodec codec, QObject* parent = nullptr);
    /// Deletes the player if a subclass has not done so already.
    ~FrameSource() override;

    QmlMediaPlayer* player() const { return m_player; }
    QmlMediaConfig::ImemCodec codec() const { return m_codec; }
    bool getIsSeeking() const { return m_isSeeking.load(std::memory_order_acquire); }
    /// Frames waiting in the queue; safe on any thread, without the queue's lock.
    int queueLength() const { return m_queueLength.load(std::memory_order_relaxed); }

    /// Takes ownership of frame.
    virtual void enqueue(NvrGenericFrame* frame);
    /// The oldest queued frame, now owned by the caller; null when none.
    virtual NvrGenericFrame* dequeue();
    virtual bool isQueueEmpty();

    /// The player's volume; negative values count as 0.
    void setVolume(int volume);

public slots:
    int releaseFrame(size_t bufferSize, void* buffer) override;

protected:
    /// Every subclass destructor raises its stopped flag and then calls this before
    /// anything else: stopping the player joins its input thread, which may be
    /// waiting for a frame in getFrame().
    void shutDownPlayer();

    /// Appends under the queue's lock and wakes a waiting getFrame().
    void appendLocked(NvrGenericFrame* frame);
    NvrGenericFrame* takeFirstLocked();
    /// Frees every queued frame, oldest first. Call with m_queueMutex held.
    void clearLocked();
    /// Wakes a getFrame() waiting on an empty queue, so that it sees changed flags.
    void wakeWaiter();
    /// Waits up to the given time for a frame or a wake-up. Call with m_queueMutex held.
    void waitForFrameLocked(unsigned long milliseconds);

    QmlMediaPlayer* m_player = nullptr;
    const QmlMediaConfig::ImemCodec m_codec;
    std::atomic_bool m_isSeeking{false};
    QList<NvrGenericFrame*> m_queue;
    QMutex m_queueMutex;
    std::atomic_int m_queueLength{0};

private:
    QWaitCondition m_frameAvailable;
};
