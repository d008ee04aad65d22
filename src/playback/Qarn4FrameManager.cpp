#include "Qarn4FrameManager.h"

#include "AudioEqualizer.h"
#include "FrameInbox.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "Qarn4AudioFrameSource.h"
#include "Qarn4FileParser.h"
#include "Qarn4FrameSource.h"

#include <QIODevice>
#include <QThread>
#include <QtGlobal>

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
constexpr int opusDigit = 9;
constexpr int aacDigit = 8;
constexpr int probeDepth = 30;
// A one-frame-per-second channel reaches the player as ten frames per second.
constexpr int oneFpsRepeats = 9;
constexpr qint64 oneFpsRepeatStep = 100000;
// The player's clock lags the picture on show; going back this much more is safe.
constexpr qint64 shownTimeMarginUs = 100000;
// The reader positions by a fraction of the file in single precision; starting this
// far ahead of the wanted record is well clear of the rounding.
constexpr qint64 refeedMarginBytes = 4096;
}

Qarn4FrameManager::Qarn4FrameManager(NvrPlaybackFile* file, MetadataAdapter* metadata, LogManager* log)
    : FrameManager(metadata, nullptr)
{
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>("QSharedPointer<NvrMetadataPoint>");
    m_sinceStepBack.start();

    m_parser = new Qarn4FileParser(file, nullptr);
    if (QIODevice* device = m_parser->device())
        m_streamSize = device->size();
    m_inbox = std::make_shared<FrameInbox>(m_parser, this, "drainInbox");
    // Direct: the reader hands each frame over on its own thread, in reading order.
    const std::shared_ptr<FrameInbox> inbox = m_inbox;
    connect(m_parser, &Qarn4FileParser::newFrame, m_parser,
            [inbox](NvrGenericFrame* frame) { inbox->push(frame); }, Qt::DirectConnection);
    connect(m_parser, &Qarn4FileParser::fileFinished, m_parser,
            [inbox]() { inbox->push(nullptr); }, Qt::DirectConnection);
    // Queued to the engine's thread; the reader has already stopped itself.
    connect(m_parser, &Qarn4FileParser::readError, this, &FrameManager::onReadError, Qt::QueuedConnection);

    m_parserThread = new QThread;
    m_parserThread->setObjectName(QStringLiteral("Recording reader"));
    m_parser->moveToThread(m_parserThread);
    m_parserThread->start(QThread::InheritPriority);

    // The reader's thread is idle until the first play().
    m_parser->calculateFps();
    const quint64 firstPts = m_parser->seek(0.0f);

    QmlMediaConfig::ImemCodec audioCodec = QmlMediaConfig::Mlaw;
    if (NvrGenericFrame* probe = m_parser->getNextFrame(ParseFrameType::Audio, false, -1, true, probeDepth)) {
        if (auto* audioFrame = qobject_cast<NvrAudioFrame*>(probe)) {
            if (audioFrame->codecDigit == opusDigit)
                audioCodec = QmlMediaConfig::S16l;
            else if (audioFrame->codecDigit == aacDigit)
                audioCodec = QmlMediaConfig::Mp4a;
        }
        delete probe;
    }

    // The eight players' libvlc sides take some milliseconds each and lie on the way
    // to the first pictures: they are made side by side.
    const auto later = FrameSource::PlayerStart::Later;
    std::vector<FrameSource*> sources;
    for (int channel = 0; channel < channelCount; ++channel) {
        m_video[size_t(channel)] = new Qarn4FrameSource(QmlMediaConfig::H264, channel, log, later);
        m_audio[size_t(channel)] = new Qarn4AudioFrameSource(audioCodec, log, later);
        sources.push_back(video(channel));
        sources.push_back(audio(channel));
    }
    std::vector<std::thread> starts;
    for (FrameSource* source : sources) {
        try {
            starts.emplace_back(&FrameSource::startPlayer, source);
        } catch (const std::system_error&) {
            // No thread to be had: this one does it.
            source->startPlayer();
        }
    }
    for (std::thread& start : starts)
        start.join();

    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* videoSource = video(channel);
        connect(videoSource, &Qarn4FrameSource::bufferFull, this, &Qarn4FrameManager::bufferFull);
        connect(videoSource, &Qarn4FrameSource::bufferLow, this, &Qarn4FrameManager::bufferLow);
        connect(videoSource, &Qarn4FrameSource::sourceClosed, this, &Qarn4FrameManager::sourceClosed);
        connect(videoSource, &Qarn4FrameSource::sourceInUseUpdate, this, &Qarn4FrameManager::sourceInUseUpdate);
        connect(videoSource->player(), &QmlMediaPlayerProxy::stateChanged, this,
                &Qarn4FrameManager::playerStateChanged);
        videoSource->setFps(m_parser->getChannelFps(channel));
        videoSource->seek(firstPts);
        m_videoSources.insert(channel, videoSource);

        Qarn4AudioFrameSource* audioSource = audio(channel);
        connect(audioSource, &Qarn4AudioFrameSource::bufferLow, this, &Qarn4FrameManager::audioBufferLow);
        audioSource->seek(firstPts);
        m_audioSources.insert(channel, audioSource);
    }
    video(0)->setIsMainChannel(true);
    for (int channel = 0; channel < channelCount; ++channel)
        connect(video(channel), &Qarn4FrameSource::metadataReceived, this, &Qarn4FrameManager::metadataReceived,
                Qt::QueuedConnection);
}

Qarn4FrameManager::~Qarn4FrameManager()
{
    // From here on the reader stops and whatever it still produces is freed on arrival.
    m_inbox->detach();
    m_videoSources.clear();
    m_audioSources.clear();
    for (int channel = 0; channel < channelCount; ++channel) {
        delete std::exchange(m_video[size_t(channel)], nullptr);
        delete std::exchange(m_audio[size_t(channel)], nullptr);
    }

    m_parserThread->quit();
    if (m_parserThread->wait(readerStopTimeoutMs)) {
        delete m_parser;
        delete m_parserThread;
        return;
    }
    // Terminating the thread could leave a lock of a file system or network read
    // held for good; it goes, with the reader, once its read returns.
    qWarning("Qarn4FrameManager: the recording reader did not stop within %lu ms; it is left to finish on its own",
             readerStopTimeoutMs);
    Qarn4FileParser* parser = m_parser;
    connect(m_parserThread, &QThread::finished, [parser]() { delete parser; });
    connect(m_parserThread, &QThread::finished, m_parserThread, &QObject::deleteLater);
}

Qarn4FrameSource* Qarn4FrameManager::video(int channel) const
{
    return channel >= 0 && channel < channelCount ? m_video[size_t(channel)] : nullptr;
}

Qarn4AudioFrameSource* Qarn4FrameManager::audio(int channel) const
{
    return channel >= 0 && channel < channelCount ? m_audio[size_t(channel)] : nullptr;
}

bool Qarn4FrameManager::isReading() const
{
    return m_parser->isReading();
}

void Qarn4FrameManager::startReader()
{
    m_inbox->setReadingWanted(true);
}

void Qarn4FrameManager::stopReader()
{
    m_inbox->setReadingWanted(false);
}

void Qarn4FrameManager::play()
{
    if (m_stepped && !m_deinitialized)
        refeedFromShownKeyFrames();
    m_stepped = false;
    startReader();
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->play();
        audio(channel)->play();
    }
    m_paused = false;
}

void Qarn4FrameManager::pause()
{
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->pause();
        audio(channel)->pause();
    }
    m_paused = true;
}

void Qarn4FrameManager::stop()
{
    // Stopped sources never take another frame; reading on would only fill them.
    m_sourcesStopped = true;
    stopReader();
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->stop();
        audio(channel)->stop();
    }
}

void Qarn4FrameManager::deinitialize()
{
    if (m_deinitialized)
        return;
    m_deinitialized = true;
    stopReader();
    m_parser->closeFile();
    stop();
}

void Qarn4FrameManager::setSourcesFileFinished(bool finished)
{
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->setFileFinished(finished);
        audio(channel)->setFileFinished(finished);
    }
}

void Qarn4FrameManager::repositioned()
{
    // The reader is idle and positioned: whatever it read before is waiting here.
    m_inbox->clear();
    for (int channel = 0; channel < channelCount; ++channel) {
        m_lastVideoAt[size_t(channel)] = m_framesRouted;
        m_lastAudioAt[size_t(channel)] = m_framesRouted;
    }
}

void Qarn4FrameManager::seek(float position)
{
    m_fileFinished = false;
    setSourcesFileFinished(false);
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->pause();
        audio(channel)->pause();
    }
    stopReader();
    // From the key frames of one time stamp, so that every channel starts in step.
    const quint64 target = m_parser->seekToKeyGroup(position);
    repositioned();
    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* videoSource = video(channel);
        Qarn4AudioFrameSource* audioSource = audio(channel);
        // Paused, the player shows the picture at the new position by itself.
        videoSource->seek(target);
        if (!m_paused)
            videoSource->play();
        audioSource->seek(target);
        if (m_paused)
            audioSource->step();
        else
            audioSource->play();
    }
    if (m_paused)
        m_stepped = true;
    startReader();
}

void Qarn4FrameManager::stepForward()
{
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->step();
        audio(channel)->step();
    }
    m_paused = true;
    m_stepped = true;
}

bool Qarn4FrameManager::stepBackward(bool doubleStep)
{
    if (m_sinceStepBack.elapsed() < stepBackIntervalMs)
        return true;
    m_sinceStepBack.restart();

    stopReader();
    m_fileFinished = false;
    setSourcesFileFinished(false);
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->pause();
        audio(channel)->pause();
    }
    // The sources are paused from here on, whatever is found.
    m_paused = true;

    const quint64 shownTarget = stepBackFromShown(doubleStep);
    if (shownTarget != 0) {
        repositionAfterStepBack(shownTarget);
        return true;
    }

    Qarn4FrameSource* candidate = nullptr;
    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* source = video(channel);
        if (!source->getIsBufferInUse())
            continue;
        // The earliest key frame shown on any channel; a channel that has shown none
        // yet is taken only while no other has.
        const quint64 pts = source->getLastIFramePts();
        if (!candidate || candidate->getLastIFramePts() == 0
            || (pts != 0 && pts < candidate->getLastIFramePts()))
            candidate = source;
    }
    if (!candidate || candidate->getLastIFramePts() == 0 || candidate->getLastIFrameAbsFilePos() == 0)
        return false;

    const quint64 target = m_parser->stepBack(candidate->getChannel(), candidate->getLastIFramePts(),
                                              qulonglong(candidate->getLastIFrameAbsFilePos()), doubleStep);
    if (target == 0)
        return false;
    repositionAfterStepBack(target);
    return true;
}

quint64 Qarn4FrameManager::stepBackFromShown(bool doubleStep)
{
    // The channel whose picture on show is earliest in the recording.
    Qarn4FrameSource* candidate = nullptr;
    Qarn4FrameSource::KeyFrameMark key;
    Qarn4FrameSource::ShownFrame shown;
    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* source = video(channel);
        Qarn4FrameSource::KeyFrameMark mark;
        if (!source->getIsBufferInUse() || !source->shownKeyFrame(&mark) || mark.filePos <= 0)
            continue;
        const Qarn4FrameSource::ShownFrame frame = source->shownFrame();
        if (!candidate || frame.pts < shown.pts) {
            candidate = source;
            key = mark;
            shown = frame;
        }
    }
    if (!candidate)
        return 0;

    // Back to the key frame of the picture on show when that picture is past it,
    // otherwise to the one before; a double step goes one key frame further. The
    // copies of a one-frame-per-second channel's frame are the frame itself.
    quint64 targetPts = key.pts;
    qint64 targetPos = key.filePos;
    const int further = (shown.filePos != key.filePos ? 0 : 1) + (doubleStep ? 1 : 0);
    if (further > 0) {
        const quint64 pts = m_parser->stepBack(candidate->getChannel(), key.pts, qulonglong(key.filePos),
                                               further > 1);
        if (pts == 0)
            return 0;
        targetPts = pts;
        targetPos = m_parser->device() ? m_parser->device()->pos() : 0;
    }
    // Every channel's key frame of that time stamp, wherever its record lies.
    return m_parser->positionAtKeyGroup(targetPts, qulonglong(targetPos));
}

void Qarn4FrameManager::repositionAfterStepBack(quint64 target)
{
    repositioned();
    for (int channel = 0; channel < channelCount; ++channel) {
        // Paused, the player shows the key frame by itself.
        video(channel)->seek(target);
        audio(channel)->seek(target);
        audio(channel)->step();
    }
    m_stepped = true;
    startReader();
}

void Qarn4FrameManager::refeedFromShownKeyFrames()
{
    std::array<Qarn4FrameSource::KeyFrameMark, channelCount> marks{};
    qint64 earliest = -1;
    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* source = video(channel);
        if (!source->getIsBufferInUse() || !source->player())
            continue;
        Qarn4FrameSource::KeyFrameMark& mark = marks[size_t(channel)];
        bool found = source->shownKeyFrame(&mark);
        if (!found) {
            const qint64 shown = qint64(source->player()->get_time() * 1000.0) - shownTimeMarginUs;
            found = source->keyFrameAtOrBefore(shown, &mark);
        }
        if (!found || mark.filePos <= 0) {
            mark = Qarn4FrameSource::KeyFrameMark();
            continue;
        }
        if (earliest < 0 || mark.filePos < earliest)
            earliest = mark.filePos;
    }
    const qint64 span = m_streamSize - Qarn4FileParser::StreamStart;
    if (earliest < 0 || span <= 0)
        return;

    stopReader();
    const qint64 from = qMax<qint64>(0, earliest - Qarn4FileParser::StreamStart - refeedMarginBytes);
    const quint64 target = m_parser->seek(float(double(from) / double(span)));
    repositioned();
    m_fileFinished = false;
    setSourcesFileFinished(false);
    for (int channel = 0; channel < channelCount; ++channel) {
        const Qarn4FrameSource::KeyFrameMark& mark = marks[size_t(channel)];
        if (mark.filePos > 0)
            video(channel)->seekToKeyFrame(mark);
        else
            video(channel)->seek(target);
        audio(channel)->seek(target);
    }
}

void Qarn4FrameManager::setRate(double rate)
{
    for (int channel = 0; channel < channelCount; ++channel) {
        video(channel)->setPlayRate(rate);
        audio(channel)->setPlayRate(rate);
    }
}

void Qarn4FrameManager::setAudioChannel(int channel)
{
    m_audioChannel = channel;
    for (int each = 0; each < channelCount; ++each)
        audio(each)->setVolume(each == channel ? m_volume : 0);
}

void Qarn4FrameManager::setVolume(int volume)
{
    m_volume = volume;
    if (Qarn4AudioFrameSource* source = audio(m_audioChannel))
        source->setVolume(volume);
}

float Qarn4FrameManager::getBrightness(int channel)
{
    QmlMediaPlayer* player = getVlcPlayer(channel);
    return player ? player->get_brightness() : 0.0f;
}

void Qarn4FrameManager::setBrightness(int channel, float value)
{
    if (QmlMediaPlayer* player = getVlcPlayer(channel))
        player->set_brightness(value);
}

float Qarn4FrameManager::getContrast(int channel)
{
    QmlMediaPlayer* player = getVlcPlayer(channel);
    return player ? player->get_contrast() : 0.0f;
}

void Qarn4FrameManager::setContrast(int channel, float value)
{
    if (QmlMediaPlayer* player = getVlcPlayer(channel))
        player->set_contrast(value);
}

void Qarn4FrameManager::enableEqualizer(AudioEqualizer* equalizer)
{
    for (int channel = 0; channel < channelCount; ++channel)
        audio(channel)->enableEqualizer(equalizer);
}

void Qarn4FrameManager::disableEqualizer()
{
    for (int channel = 0; channel < channelCount; ++channel)
        audio(channel)->disableEqualizer();
}

void Qarn4FrameManager::setEqualizerPreampValue(double value)
{
    for (int channel = 0; channel < channelCount; ++channel)
        audio(channel)->setEqualizerPreampValue(value);
}

void Qarn4FrameManager::setEqualizerAmpValue(int index, double value)
{
    for (int channel = 0; channel < channelCount; ++channel)
        audio(channel)->setEqualizerAmpValue(index, value);
}

void Qarn4FrameManager::drainInbox()
{
    const QList<NvrGenericFrame*> entries = m_inbox->take();
    for (NvrGenericFrame* entry : entries) {
        if (entry) {
            newFrame(entry);
            updateFlow();
        } else {
            fileFinished();
        }
    }
    m_inbox->releaseHold();
}

void Qarn4FrameManager::routeFrame(NvrGenericFrame* frame)
{
    Qarn4FrameSource* videoSource = frame ? video(frame->channel) : nullptr;
    if (!videoSource) {
        delete frame;
        return;
    }
    const int channel = frame->channel;
    // Decided by the key frame rather than by an empty queue: the player may already
    // have taken the key frame a seek resumes at when the next frame arrives.
    const bool awaitingKeyFrame = videoSource->isAwaitingKeyFrame();

    if (auto* videoFrame = qobject_cast<NvrVideoFrame*>(frame)) {
        m_lastVideoAt[size_t(channel)] = ++m_framesRouted;
        if (awaitingKeyFrame && !videoFrame->isIFrame) {
            delete videoFrame;
            return;
        }
        // Copied before the frame is queued: from then on the player may free it.
        QList<NvrVideoFrame*> repeats;
        if (videoSource->getFps() == 1) {
            for (int k = 1; k <= oneFpsRepeats; ++k) {
                auto* repeat = new NvrVideoFrame(videoFrame);
                repeat->pts = videoFrame->pts + k * oneFpsRepeatStep;
                repeats.append(repeat);
            }
        }
        videoSource->enqueue(videoFrame);
        for (NvrVideoFrame* repeat : qAsConst(repeats))
            videoSource->enqueue(repeat);
        return;
    }

    if (auto* audioFrame = qobject_cast<NvrAudioFrame*>(frame)) {
        Qarn4AudioFrameSource* audioSource = audio(channel);
        if (!audioSource) {
            delete audioFrame;
            return;
        }
        m_lastAudioAt[size_t(channel)] = ++m_framesRouted;
        // Audio is held back until the channel's video has resumed.
        if (awaitingKeyFrame) {
            delete audioFrame;
            return;
        }
        audioSource->enqueue(audioFrame);
        return;
    }
    delete frame;
}

bool Qarn4FrameManager::videoStarved(int channel) const
{
    return m_framesRouted - m_lastVideoAt[size_t(channel)] >= starvedAfterFrames;
}

bool Qarn4FrameManager::audioStarved(int channel) const
{
    return m_framesRouted - m_lastAudioAt[size_t(channel)] >= starvedAfterFrames;
}

bool Qarn4FrameManager::queuesFull() const
{
    // A channel without frames counts as full, and so does one that has stopped
    // delivering: neither may keep the reader filling the others without end.
    bool anyVideo = false;
    for (int channel = 0; channel < channelCount; ++channel) {
        const Qarn4FrameSource* source = video(channel);
        if (!source->getIsBufferInUse() || videoStarved(channel))
            continue;
        anyVideo = true;
        if (!source->getIsBufferFull())
            return false;
    }
    if (anyVideo)
        return true;

    // No video is coming: the audio queues set the pace.
    bool anyAudio = false;
    for (int channel = 0; channel < channelCount; ++channel) {
        const Qarn4AudioFrameSource* source = audio(channel);
        if (!source->getIsBufferInUse() || audioStarved(channel))
            continue;
        anyAudio = true;
        if (source->queueLength() < Qarn4AudioFrameSource::fullThreshold)
            return false;
    }
    return anyAudio;
}

void Qarn4FrameManager::updateFlow()
{
    if (m_inbox->readingWanted() && queuesFull())
        stopReader();
}

void Qarn4FrameManager::bufferFull(int channel)
{
    Q_UNUSED(channel)
    updateFlow();
}

void Qarn4FrameManager::bufferLow(int channel)
{
    Q_UNUSED(channel)
    if (!m_fileFinished && !m_sourcesStopped)
        startReader();
}

void Qarn4FrameManager::audioBufferLow()
{
    if (!m_fileFinished && !m_sourcesStopped)
        startReader();
}

void Qarn4FrameManager::sourceClosed(int channel)
{
    Q_UNUSED(channel)
}

void Qarn4FrameManager::fileFinished()
{
    stopReader();
    m_fileFinished = true;
    setSourcesFileFinished(true);
}

void Qarn4FrameManager::sourceInUseUpdate(int channel, bool inUse)
{
    emit onSourceInUseUpdate(channel, inUse);
}

void Qarn4FrameManager::playerStateChanged()
{
    if (m_endAnnounced || !m_fileFinished)
        return;
    for (int channel = 0; channel < channelCount; ++channel) {
        Qarn4FrameSource* source = video(channel);
        if (!source->getIsClosed() || !source->player()
            || source->player()->get_state() != QmlMediaPlayerProxy::Ended)
            return;
    }
    m_endAnnounced = true;
    emit onFileFinished();
}
