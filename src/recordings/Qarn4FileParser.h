#pragma once

#include "ParseFrameType.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <atomic>

class NvrGenericFrame;
class NvrPlaybackFile;
class QIODevice;

/// Reads the record stream of one recording. The playback engine moves it to a
/// thread of its own and runs the read loop there; seek and step back are called
/// from the engine's thread and run on the reader's thread. Other users pull frames
/// with getNextFrame() on the thread that created the reader.
class Qarn4FileParser : public QObject
{
    Q_OBJECT

public:
    /// Opens the recording's device. Nothing of file is kept: the reader works on
    /// its own device. A device that cannot be opened yields no frames.
    explicit Qarn4FileParser(NvrPlaybackFile* file, QObject* parent = nullptr);
    ~Qarn4FileParser() override;

    /// The next accepted record, owned by the caller, or null at the end of the stream
    /// or when the device failed (then hasReadError() is true).
    NvrGenericFrame* getNextFrame(ParseFrameTypes flags, bool keyOnly = false, int channel = -1,
                                  bool restorePosition = false, int maxDepth = -1);
    /// How far the device has come through the record stream, 0 to 1.
    double getFilePosition() const;

    /// Starts the read loop unless a turn of it is already queued or running.
    void startRead();
    /// The loop stops at its next turn.
    void stopRead();
    bool isReading() const { return m_reading.load(); }

    /// Estimates every channel's frames per second; the device position is kept.
    void calculateFps();
    /// The estimate for channel, or -1.
    int getChannelFps(int channel) const;
    QHash<int, int> getChannelFpsHash() const;

    /// The last scan ended because the device failed, not at the end of the stream.
    bool hasReadError() const { return m_readError.load(); }

    /// The open device, or null (for tests and diagnostics).
    QIODevice* device() const { return m_device; }

    static constexpr qint64 StreamStart = 65536;
    static constexpr qint64 StepBackWindow = 0x500000;
    /// A channel whose last key frame lies further back than this many windows
    /// starts at its next key frame instead.
    static constexpr int KeyGroupWindows = 4;
    /// The key group is first looked for this far back, then four times as far, before
    /// whole windows are read.
    static constexpr qint64 ShortReach = 0x80000;
    /// Records read in one turn of the read loop at most.
    static constexpr int RecordsPerTurn = 8;

public slots:
    /// One turn of the read loop: up to RecordsPerTurn records.
    void readFrame();
    /// Positions the reader at a fraction (clamped to 0..1) of the record stream and
    /// returns the time of the first key frame at or after it, or 0.
    qulonglong seek(float position);
    /// Positions the reader at the key frame of channel before the one with time
    /// seekPts at filePosition (two before with doubleStep) and returns its time.
    /// Returns 0 and keeps the read position when there is none.
    qulonglong stepBack(int channel, qulonglong seekPts, qulonglong filePosition, bool doubleStep);
    /// Positions the reader so that every channel can start in step near a fraction
    /// (clamped to 0..1) of the record stream: at the first record of the channels'
    /// last key frames at or before that point, or, past the last record, of the
    /// last ones. Returns the earliest of their times; 0 and the device at the
    /// computed point as seek() when no key frame is found.
    qulonglong seekToKeyGroup(float position);
    /// The same for the key frame with time pts whose record is at filePosition:
    /// positions the reader at the first of every channel's last key frame at or
    /// before pts and returns the earliest of their times, or 0 (position kept).
    qulonglong positionAtKeyGroup(qulonglong pts, qulonglong filePosition);
    /// Stops reading and closes the device on the reader's thread.
    void closeFile();
    void closeFileQueued();

signals:
    void newFrame(NvrGenericFrame* frame);
    void fileFinished();
    /// The read loop stopped because the device failed (a remote recording whose
    /// server stopped answering); this is not the end of the recording.
    void readError();

private:
    NvrGenericFrame* scan(ParseFrameTypes flags, bool keyOnly, int channel, int maxDepth);
    bool deviceUsable() const;
    bool onReaderThread() const;
    bool canDeliverTo() const;
    qulonglong seekHere(float position);
    qulonglong stepBackHere(int channel, qulonglong seekPts, qulonglong filePosition, bool doubleStep);
    qulonglong seekToKeyGroupHere(float position);
    qulonglong positionAtKeyGroupHere(qulonglong pts, qulonglong filePosition);
    /// Every channel's last key frame at or before atPts, searched back from until
    /// (ShortReach, four times that, then windows of StepBackWindow); the device is
    /// left at the first of them.
    qulonglong keyGroupHere(qint64 until, qulonglong atPts);
    void queueTurn();

    QIODevice* m_device = nullptr;
    QHash<int, int> m_channelFps;
    /// The video channels of the records read so far (reader's thread).
    QSet<int> m_channels;
    std::atomic_bool m_reading{false};
    std::atomic_bool m_turnPending{false};
    std::atomic_bool m_readError{false};
};
