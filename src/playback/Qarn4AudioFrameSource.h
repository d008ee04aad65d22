#pragma once

#include "FrameSource.h"

#include <QMultiHash>
#include <QMutex>

#include <atomic>
#include <memory>

class AudioEqualizer;
class OpusAudio;

/// The audio frame source of one channel. Opus is decoded to PCM as the player takes
/// each frame; audio without time stamps is paced by the length of its samples.
class Qarn4AudioFrameSource : public FrameSource
{
    Q_OBJECT

public:
    /// Queue lengths the engine holds the reader to when no video channel is
    /// delivering (a recording whose cameras are all lost); otherwise video decides.
    static constexpr int fullThreshold = 300;
    static constexpr int lowThreshold = 100;
    /// A queue that grows past this is not being consumed; its oldest frames go.
    static constexpr int maxQueuedFrames = 1500;

    explicit Qarn4AudioFrameSource(QmlMediaConfig::ImemCodec codec);
    ~Qarn4AudioFrameSource() override;

    /// Takes ownership; only audio frames are queued, anything else is freed.
    void enqueue(NvrGenericFrame* frame) override;
    NvrGenericFrame* dequeue() override;
    bool isQueueEmpty() override;
    void clearQueue();

    void play();
    void pause();
    void step();
    void seek(quint64 pts);
    void stop();
    void setPlayRate(double rate);
    void setFileFinished(bool finished);
    bool getIsBufferInUse() const { return m_isBufferInUse; }
    bool getIsClosed() const { return m_isClosed.load(); }

    void enableEqualizer(AudioEqualizer* equalizer);
    void disableEqualizer();
    void setEqualizerPreampValue(double value);
    void setEqualizerAmpValue(int index, double value);

    /// Microseconds of sound in a payload of the given codec: bytes of mu-law at
    /// 8 kHz, 16-bit samples at 48 kHz, or the AAC frames of an ADTS header.
    static qint64 payloadDuration(QmlMediaConfig::ImemCodec codec, const QByteArray& payload);

public slots:
    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override;
    int releaseFrame(size_t bufferSize, void* buffer) override;

signals:
    /// A dequeue has left lowThreshold frames.
    void bufferLow();

private:
    int waitForFrame();

    bool m_isBufferInUse = false;
    QMultiHash<void*, NvrGenericFrame*> m_framesInUse;
    std::unique_ptr<OpusAudio> m_opusDecoder;
    /// Held over one whole hand-out: dequeue, decode and bookkeeping.
    QMutex m_frameMutex;
    std::atomic_bool m_stopped{false};
    std::atomic_bool m_isClosed{false};
    std::atomic_bool m_fileFinished{false};
    std::atomic_bool m_inputEnded{false};
    std::atomic<quint64> m_seekPts{0};
    quint64 m_timeline = 0;
    quint64 m_lastPts = 0;
};
