#pragma once

#include "ImemFrameSource.h"
#include "QmlMediaConfig.h"

#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

class LogManager;
class NvrGenericFrame;
class QmlMediaPlayer;

/// The queue of one channel's video or audio frames, feeding one media player of its
/// own through the in-memory input. The player's input thread calls getFrame() and
/// releaseFrame() by name, synchronously; everything else runs on the main thread.
///
/// The queue, the play state and the frames handed to the player are kept under one
/// lock; getFrame() of a subclass waits on it for a frame or a state change.
class FrameSource : public ImemFrameSource
{
    Q_OBJECT

public:
    /// What the user has asked of the source. Stopped is final.
    enum class State {
        Playing,
        Paused,
        /// A frame step, or a seek while paused, waits for its frames.
        Stepping,
        Stopped
    };

    /// When the libvlc side of the player is made: in the constructor, or by startPlayer().
    enum class PlayerStart { Now, Later };

    /// Creates the source's player, fed from this source, and completes it unless
    /// start is Later. The player writes libvlc's messages to log when one is given.
    FrameSource(QmlMediaConfig::ImemCodec codec, LogManager* log, QObject* parent = nullptr,
                PlayerStart start = PlayerStart::Now);
    /// Deletes the player if a subclass has not done so already, then the frames.
    ~FrameSource() override;

    /// Completes a player made with PlayerStart::Later (its libvlc instance and media
    /// player), once, before the source is used. It touches only this source's player,
    /// so the sources of an engine may run it at the same time, each on a thread of
    /// its own.
    void startPlayer();

    QmlMediaPlayer* player() const { return m_player; }
    QmlMediaConfig::ImemCodec codec() const { return m_codec; }
    State state() const;
    bool getIsSeeking() const { return m_isSeeking.load(std::memory_order_acquire); }
    /// Frames waiting in the queue; safe on any thread, without the queue's lock.
    int queueLength() const { return m_queueLength.load(std::memory_order_relaxed); }
    /// A frame has been queued since the source was made.
    bool getIsBufferInUse() const { return m_isBufferInUse.load(); }
    /// The input has answered its end.
    bool getIsClosed() const { return m_isClosed.load(); }

    /// Takes ownership of frame.
    virtual void enqueue(NvrGenericFrame* frame);
    /// The oldest queued frame, now owned by the caller; null when none.
    virtual NvrGenericFrame* dequeue();
    bool isQueueEmpty();
    void clearQueue();

    /// Starts the player on the in-memory input, or resumes it; an input that has
    /// ended is started anew.
    virtual void play();
    virtual void pause();
    virtual void step();
    /// Clears the queue and continues the time line from pts with the next frame.
    virtual void seek(quint64 pts);
    /// Final: the queue is emptied and the input ends at its next empty queue.
    void stop();
    void setPlayRate(double rate);
    void setFileFinished(bool finished);

    /// The player's volume; negative values count as 0.
    void setVolume(int volume);
    /// The last volume set was 0 (or less).
    bool isMuted() const { return m_muted.load(); }

public slots:
    int releaseFrame(size_t bufferSize, void* buffer) override;

protected:
    /// Every subclass destructor calls this before anything else: stopping the
    /// player joins its input thread, which may be waiting for a frame in getFrame().
    void shutDown();

    /// Called once, when play() first starts the player on the input.
    virtual void firstStarted() {}
    /// Called by seek() once the new position is set, before the queue is cleared.
    virtual void seekStarting() {}

    /// Appends under the queue's lock and wakes a waiting getFrame().
    void appendLocked(NvrGenericFrame* frame);
    NvrGenericFrame* takeFirstLocked();
    /// Frees every queued frame, oldest first. Call with m_queueMutex held.
    void clearLocked();
    /// Waits up to the given time for a frame or a state change. Call with
    /// m_queueMutex held.
    void waitForFrameLocked(unsigned long milliseconds);
    /// Sets the state unless the source is stopped, and wakes a waiting getFrame().
    void setState(State state);
    /// Sets the state to `to` when it is one of the two given, and wakes a waiting
    /// getFrame(); true when it did.
    bool changeState(State from, State orFrom, State to);
    State stateLocked() const { return m_state; }

    /// The frame whose bytes the player now holds, until it releases them.
    void handOut(void* bytes, NvrGenericFrame* frame);
    /// Marks the input as answering its end (getFrame() returns -1).
    void inputEnded() { m_inputEnded.store(true); }

    QmlMediaPlayer* m_player = nullptr;
    const QmlMediaConfig::ImemCodec m_codec;
    std::atomic_bool m_isSeeking{false};
    /// A seek has asked the player to drop what it holds. The player acts on that
    /// only between two reads of its input, so a video source first answers one
    /// read with no frame: nothing fed from the new position is dropped with the old.
    std::atomic_bool m_flushPending{false};
    std::atomic<quint64> m_seekPts{0};
    std::atomic<double> m_playRate{1.0};
    std::atomic_bool m_isBufferInUse{false};
    std::atomic_bool m_isClosed{false};
    std::atomic_bool m_fileFinished{false};
    std::atomic_bool m_muted{false};
    QList<NvrGenericFrame*> m_queue;
    mutable QMutex m_queueMutex;
    std::atomic_int m_queueLength{0};

private:
    QWaitCondition m_frameAvailable;
    State m_state = State::Playing;
    /// The input has ended (getFrame answered -1) and needs the media anew to run again.
    std::atomic_bool m_inputEnded{false};
    /// Handed to the player and not released yet. Frames repeated for a 1-fps channel
    /// share their bytes, hence several frames may sit under one address.
    QMultiHash<void*, NvrGenericFrame*> m_framesInUse;
};
