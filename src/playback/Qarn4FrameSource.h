#pragma once

#include "FrameSource.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

#include <atomic>

class NvrMetadataPoint;
class QmlMediaVideoOutput;

/// The video frame source of one channel. Reports when its queue fills up (90
/// frames) and runs low (30), so that the engine can hold the reader back; follows
/// which frame's picture the player has on screen and reports that frame's metadata
/// (metadataReceived) when the picture goes up; rebases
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

    /// A frame handed to the player, as far as the picture on show needs it.
    struct ShownFrame {
        bool valid = false;
        qint64 timeline = 0;   ///< time given to the player, microseconds
        quint64 pts = 0;       ///< recording time, microseconds
        qint64 filePos = 0;    ///< absolute file offset of its record
        bool key = false;
    };

    Qarn4FrameSource(QmlMediaConfig::ImemCodec codec, int channel, LogManager* log = nullptr,
                     PlayerStart start = PlayerStart::Now);
    ~Qarn4FrameSource() override;

    void enqueue(NvrGenericFrame* frame) override;
    NvrGenericFrame* dequeue() override;

    void play() override;
    void pause() override;
    /// Only once a frame has been queued.
    void step() override;
    /// Only once a frame has been queued. Paused, the source then waits for the frame
    /// at the new position as a step does: the player shows the picture there once it
    /// has buffered, without a frame step (libvlc 3.0 usually takes the first step
    /// after that without moving on; step() then steps once more). The player's next
    /// read gets no frame, so that it drops what it holds before the new frames come.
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

    /// The frame whose picture the player has on screen; invalid before the first
    /// picture. Stays valid across a seek until the next picture.
    ShownFrame shownFrame() const;
    /// The last key frame handed out since the last seek at or before the picture on
    /// show; false when the picture on show was handed out before the last seek.
    bool shownKeyFrame(KeyFrameMark* mark) const;

    /// The video output puts a picture on screen (its thread). Ties it to the frame
    /// it was decoded from and reports that frame's metadata.
    /// sameAsBefore: the picture looks like the one before it.
    void pictureDisplayed(bool sameAsBefore = false);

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
    /// A step taken while libvlc may have no picture in hand, again when it has shown
    /// nothing. \a serial tells the step.
    void retryStep(int serial);
    /// Returns -1 when the input should end now, 0 once a frame is queued, 1 when
    /// the player is to get no frame now (paused with nothing queued).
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
    qint64 m_lastDts = 0; ///< the last time given to the player, input thread only
    /// A read has been answered without a frame since the source was last paused
    /// with nothing queued (input thread only).
    bool m_idleAnswered = false;

    // Frames handed out since the player last dropped its pictures and not on screen
    // yet, oldest first; the one on screen; when it went up; whether a step (or a
    // paused seek) still waits for its picture.
    mutable QMutex m_displayMutex;
    QVector<ShownFrame> m_inFlight;
    QVector<QSharedPointer<NvrMetadataPoint>> m_inFlightMetadata;
    ShownFrame m_shown;
    bool m_shownSinceSeek = false;
    QElapsedTimer m_displayClock;
    qint64 m_lastFreshUs = 0;
    qint64 m_flushedAtUs = 0;
    int m_picturesDue = 0;
    /// libvlc has a decoded picture in hand for the next step (not so after a paused
    /// seek, nor once a paused player has read everything queued).
    std::atomic_bool m_decoderAhead{true};
    std::atomic_int m_stepSerial{0};
    int m_stepRetriesLeft = 0; ///< main thread only
    QPointer<QmlMediaVideoOutput> m_output;

    static constexpr int keptKeyFrames = 16;
    mutable QMutex m_keyFrameMutex;
    QVector<KeyFrameMark> m_keyFrames; ///< handed out since the last seek, oldest first
};
