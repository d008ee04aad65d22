#pragma once

#include "FrameSource.h"

#include <QMutex>

#include <atomic>
#include <memory>

class AudioEqualizer;
class NvrAudioFrame;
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
    /// Queued mu-law or PCM sound that follows on is handed over as one packet of up
    /// to this length (microseconds), to a muted player and to one that is heard.
    static constexpr qint64 maxMutedPacketUs = 500000;
    static constexpr qint64 maxHeardPacketUs = 100000;

    explicit Qarn4AudioFrameSource(QmlMediaConfig::ImemCodec codec, LogManager* log = nullptr,
                                   PlayerStart start = PlayerStart::Now);
    ~Qarn4AudioFrameSource() override;

    /// Takes ownership; only audio frames are queued, anything else is freed.
    void enqueue(NvrGenericFrame* frame) override;
    NvrGenericFrame* dequeue() override;

    void enableEqualizer(AudioEqualizer* equalizer);
    void disableEqualizer();
    void setEqualizerPreampValue(double value);
    void setEqualizerAmpValue(int index, double value);

    /// Microseconds of sound in a payload of the given codec: bytes of mu-law at
    /// 8 kHz, 16-bit samples at 48 kHz, or the AAC frames of an ADTS header.
    static qint64 payloadDuration(QmlMediaConfig::ImemCodec codec, const QByteArray& payload);

public slots:
    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override;

signals:
    /// A dequeue has left lowThreshold frames.
    void bufferLow();

private:
    int waitForFrame();
    /// Decodes an Opus frame to PCM in place; other frames stay as they are.
    void decode(NvrAudioFrame* frame);
    /// Appends to first the queued frames that follow on from it without a gap, up
    /// to maxUs of sound; answers the recording time of the last one taken.
    quint64 appendFollowing(NvrAudioFrame* first, quint64 firstPts, qint64 maxUs);

    std::unique_ptr<OpusAudio> m_opusDecoder;
    /// Held over one whole hand-out: dequeue, decode and bookkeeping.
    QMutex m_frameMutex;
    quint64 m_timeline = 0;
    quint64 m_lastPts = 0;
};
