#pragma once

#include "FrameSource.h"

#include <QSharedPointer>
#include <QVector>

#include <atomic>

class NvrMetadataPoint;

/// The video frame source of one channel. Reports when its queue fills up (90
/// frames) and runs low (30), so that the engine can hold the reader back; rebases
/// the recording's times onto a time line of its own, so that seeks and steps never
/// make the player's clock jump back.
class Qarn4FrameSource : public FrameSource
{
    Q_OBJECT

public:
    static constexpr int fullThreshold = 90;
    static constexpr int lowThreshold = 30;
    /// A queue that grows past this is not being consumed (its player is stuck or has
    /// no media engine); it then gives up its oldest group of pictures.
    static constexpr int maxQueuedFrames = 900;

    /// A key frame handed to the player: where the recording can be fed again from.
    struct KeyFrameMark {
        qint64 timeline = 0;   ///< time given to the player, microseconds
        quint64 pts = 0;       ///< recording time, microseconds
        qint64 filePos = 0;    ///< absolute file offset of its record
    };

    Qarn4FrameSource(QmlMediaConfig::ImemCodec codec, int channel, LogManager* log = nullptr,
                     PlayerStart start = PlayerStart::Now);
    ~Qarn4FrameSource() override;

    void enqueue(NvrGenericFrame* frame) override;
    NvrGenericFrame* dequeue() override;

    /// Only once a frame has been queued.
    void step() override;
    /// Only once a frame has been queued. Paused, the source then waits for the frame
    /// at the new position as a step does: the player shows the picture there once it
    /// has buffered, without a frame step (libvlc 3.0 takes the first step after that
    /// without moving on).
    void seek(quint64 pts) override;
    /// Feeds the player again from a key frame it was given before, at the time line
    /// value it had then: libvlc then decodes the pictures up to where it was without
    /// showing them again.
    void seekToKeyFrame(const KeyFrameMark& mark);

    void setFps(int fps) { m_fps = fps; }
    int getFps() const { return m_fps; }
    int getChannel() const { return m_channel; }
    void setIsMainChannel(bool isMain) { m_isMainChannel.store(isMain); }
    bool getIsMainChannel() const { return m_isMainChannel.load(); }
    qint64 getLastPts() const { return m_lastPts.load(); }
    quint64 getLastIFramePts() const { return m_lastIFramePts.load(); }
    qint64 getLastIFrameAbsFilePos() const { return m_lastIFrameAbsFilePos.load(); }
    bool getIsBufferFull() const { return queueLength() >= fullThreshold; }
    /// Since the last seek no key frame has been queued: the frames of the channel
    /// before it are of no use to the player.
    bool isAwaitingKeyFrame() const { return m_awaitingKeyFrame; }

    /// The last key frame handed out since the last seek whose time line value is at
    /// or before shownTimeline, or the first one handed out since the seek when all
    /// are later. False when none has been handed out since.
    bool keyFrameAtOrBefore(qint64 shownTimeline, KeyFrameMark* mark) const;

public slots:
    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override;
    /// Reports whether the channel has received any frame.
    void inUseCheck();

signals:
    void metadataReceived(QSharedPointer<NvrMetadataPoint> metadata, bool isMainChannel);
    void bufferFull(int channel);
    void bufferLow(int channel);
    void sourceClosed(int channel);
    void sourceInUseUpdate(int channel, bool inUse);

protected:
    void firstStarted() override;
    void seekStarting() override;

private:
    /// Returns -1 when the input should end now, 0 once a frame is queued.
    int waitForFrame();
    /// Drops queued frames from the front up to the next key frame. Queue lock held.
    void dropOldestGroupLocked();
    void rememberKeyFrame(const KeyFrameMark& mark);

    const int m_channel;
    int m_fps = 0;
    /// The first key frame since a step (or a seek while paused) has been recorded.
    std::atomic_bool m_stepKeyFrameTaken{false};
    std::atomic_bool m_isMainChannel{false};
    bool m_awaitingKeyFrame = false;
    std::atomic<qint64> m_lastPts{0};
    std::atomic<quint64> m_lastIFramePts{0};
    std::atomic<qint64> m_lastIFrameAbsFilePos{0};
    std::atomic<qint64> m_timeline{0};

    static constexpr int keptKeyFrames = 16;
    mutable QMutex m_keyFrameMutex;
    QVector<KeyFrameMark> m_keyFrames; ///< handed out since the last seek, oldest first
};
