#pragma once

#include "FrameManager.h"

#include <QElapsedTimer>

#include <array>
#include <memory>

class AudioEqualizer;
class FrameInbox;
class LogManager;
class NvrPlaybackFile;
class Qarn4AudioFrameSource;
class Qarn4FileParser;
class Qarn4FrameSource;
class QThread;

/// The playback engine of a multi-channel recording: reads the record stream on a
/// thread of its own, feeds every channel's frames to a video and an audio source,
/// holds the reader back while the video queues are full and turns the user's
/// commands into calls on the reader and the eight sources. Lives on the main thread.
class Qarn4FrameManager : public FrameManager
{
    Q_OBJECT

public:
    static constexpr int channelCount = 4;
    static constexpr qint64 stepBackIntervalMs = 1000;
    static constexpr unsigned long readerStopTimeoutMs = 10000;
    /// A channel that has received nothing while this many frames of other channels
    /// went by is taken as lost (a camera gone mid-recording): it no longer keeps the
    /// reader going.
    static constexpr qint64 starvedAfterFrames = 1000;

    /// The file is read during construction only; the engine keeps its own reader.
    /// The metadata of the frames on show goes to metadata; the players write their
    /// messages to log. Either may be null.
    explicit Qarn4FrameManager(NvrPlaybackFile* file, MetadataAdapter* metadata = nullptr, LogManager* log = nullptr);
    /// Deletes the sources (stopping their players), then ends the reader's thread.
    /// A thread that does not end in time is left to finish on its own, with the
    /// reader, rather than terminated in the middle of a read.
    ~Qarn4FrameManager() override;

    /// Paused or stepping frame by frame.
    bool isPaused() const { return m_paused; }
    /// The reader's read loop runs.
    bool isReading() const;
    bool isFileFinished() const { return m_fileFinished; }
    /// The reader's thread (for diagnostics).
    QThread* readerThread() const { return m_parserThread; }

public slots:
    void play() override;
    void pause() override;
    /// position: 0..1 within the record area. Keeps the mode: paused steps to the
    /// first frame there, playing plays on from there.
    void seek(float position) override;
    void stop() override;
    /// Closes the reader's file and stops the sources; only the first call acts.
    void deinitialize() override;

    void stepForward();
    /// Back to the key frame before the last one shown (doubleStep: the one before
    /// that). True when stepped, or when ignored because the last step back is less
    /// than a second ago; false when there is nowhere to go.
    bool stepBackward(bool doubleStep);
    void setRate(double rate);
    void setAudioChannel(int channel);
    void setVolume(int volume);
    float getBrightness(int channel);
    void setBrightness(int channel, float value);
    float getContrast(int channel);
    void setContrast(int channel, float value);
    void enableEqualizer(AudioEqualizer* equalizer);
    void disableEqualizer();
    void setEqualizerPreampValue(double value);
    void setEqualizerAmpValue(int index, double value);

    void bufferFull(int channel);
    void bufferLow(int channel);
    void sourceClosed(int channel);
    void fileFinished();
    void sourceInUseUpdate(int channel, bool inUse);
    void playerStateChanged();

protected:
    void routeFrame(NvrGenericFrame* frame) override;

private slots:
    void drainInbox();
    void audioBufferLow();

private:
    Qarn4FrameSource* video(int channel) const;
    Qarn4AudioFrameSource* audio(int channel) const;

    void startReader();
    void stopReader();
    /// Stops the reader once the queues that are still being fed are full.
    void updateFlow();
    bool queuesFull() const;
    bool videoStarved(int channel) const;
    bool audioStarved(int channel) const;
    /// After the reader has been positioned: nothing read before reaches a source.
    void repositioned();
    void setSourcesFileFinished(bool finished);
    /// libvlc drops what it has buffered when play resumes after a frame step; the
    /// channels are fed again from the key frame at or before the picture on show,
    /// so that no picture is decoded without its reference.
    void refeedFromShownKeyFrames();
    /// Positions the reader for a step back from the pictures on show; the time to
    /// resume at, or 0 when no picture on show tells where to go.
    quint64 stepBackFromShown(bool doubleStep);
    void repositionAfterStepBack(quint64 target);

    Qarn4FileParser* m_parser = nullptr;
    QThread* m_parserThread = nullptr;
    std::shared_ptr<FrameInbox> m_inbox;
    qint64 m_streamSize = 0;
    bool m_deinitialized = false;
    bool m_sourcesStopped = false;
    int m_volume = 50;
    int m_audioChannel = -1;
    bool m_fileFinished = false;
    bool m_paused = false;
    bool m_endAnnounced = false;
    /// A frame step was asked for since the last play().
    bool m_stepped = false;
    QElapsedTimer m_sinceStepBack;

    // Frames routed, and the count at each channel's last video and audio frame.
    qint64 m_framesRouted = 0;
    /// The sources, owned by the engine; also listed, untyped, in the base's tables.
    std::array<Qarn4FrameSource*, channelCount> m_video{};
    std::array<Qarn4AudioFrameSource*, channelCount> m_audio{};
    std::array<qint64, channelCount> m_lastVideoAt{};
    std::array<qint64, channelCount> m_lastAudioAt{};
};
