#include "Qarn4FrameSource.h"

#include "NvrVideoFrame.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaVideoOutput.h"

#include <QMutexLocker>
#include <QTimer>

#include <limits>

namespace {
// A safety net only: every change that ends a wait also wakes it.
constexpr unsigned long waitSliceMs = 10;
// Frames handed out and never shown (a player without a picture) are not kept
// beyond this.
constexpr int maxInFlight = 512;
// Paused with nothing queued, the player's reads while it buffers are answered no
// more often than this.
constexpr unsigned long pausedIdleMs = 100;
// A step shows its picture within a few milliseconds when libvlc has it decoded.
constexpr int stepRetryMs = 40;
// How often a step that has shown nothing is taken again.
constexpr int maxStepRetries = 2;
// From this long after the read without a frame, the player has dropped the pictures
// it held.
constexpr qint64 flushSettledUs = 20000;
// A picture that looks like the one before is new when it comes this close to its time.
constexpr qint64 redrawMarginUs = 8000;
}

Qarn4FrameSource::Qarn4FrameSource(QmlMediaConfig::ImemCodec codec, int channel, LogManager* log,
                                   PlayerStart start)
    : FrameSource(codec, log, nullptr, start)
    , m_channel(channel)
{
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>("QSharedPointer<NvrMetadataPoint>");
    m_displayClock.start();
    if (m_player && m_player->videoOutput()) {
        m_output = m_player->videoOutput();
        m_output->setDisplayListener([this](bool sameAsBefore) { pictureDisplayed(sameAsBefore); });
    }
}

Qarn4FrameSource::~Qarn4FrameSource()
{
    // The output may have moved to another player; it must not call back from here on.
    if (m_output)
        m_output->setDisplayListener({});
    shutDown();
}

void Qarn4FrameSource::enqueue(NvrGenericFrame* frame)
{
    auto* video = qobject_cast<NvrVideoFrame*>(frame);
    if (!video) {
        delete frame;
        return;
    }
    if (video->isIFrame)
        m_awaitingKeyFrame = false;
    QMutexLocker lock(&m_queueMutex);
    m_isBufferInUse.store(true);
    if (m_queue.size() >= maxQueuedFrames)
        dropOldestGroupLocked();
    appendLocked(frame);
    if (m_queue.size() == fullThreshold)
        emit bufferFull(m_channel);
}

void Qarn4FrameSource::dropOldestGroupLocked()
{
    // Up to the next key frame, so that the player resumes on a picture it can decode.
    do {
        delete takeFirstLocked();
    } while (!m_queue.isEmpty() && !static_cast<NvrVideoFrame*>(m_queue.first())->isIFrame);
}

NvrGenericFrame* Qarn4FrameSource::dequeue()
{
    QMutexLocker lock(&m_queueMutex);
    NvrGenericFrame* frame = takeFirstLocked();
    if (frame && m_queue.size() == lowThreshold)
        emit bufferLow(m_channel);
    return frame;
}

void Qarn4FrameSource::firstStarted()
{
    QTimer::singleShot(1000, this, &Qarn4FrameSource::inUseCheck);
}

void Qarn4FrameSource::play()
{
    m_decoderAhead.store(true);
    FrameSource::play();
}

void Qarn4FrameSource::pause()
{
    {
        QMutexLocker lock(&m_displayMutex);
        m_picturesDue = 0;
    }
    FrameSource::pause();
}

void Qarn4FrameSource::step()
{
    if (!m_isBufferInUse.load())
        return;
    m_stepKeyFrameTaken.store(false);
    {
        QMutexLocker lock(&m_displayMutex);
        m_picturesDue = 1;
    }
    FrameSource::step();
    // Paused, libvlc shows a picture it has decoded before and decodes one more;
    // after a paused seek, or a pause with nothing queued, it may have none in hand,
    // and the step shows nothing. Until such a step has been taken again, each step
    // is taken again once it is clear nothing has come up.
    const int serial = ++m_stepSerial;
    if (!m_decoderAhead.load()) {
        m_stepRetriesLeft = maxStepRetries;
        QTimer::singleShot(stepRetryMs, this, [this, serial] { retryStep(serial); });
    }
}

void Qarn4FrameSource::retryStep(int serial)
{
    if (serial != m_stepSerial)
        return; // a later step has been taken
    {
        QMutexLocker lock(&m_displayMutex);
        if (m_picturesDue == 0)
            return; // the step has brought up its picture
    }
    if (state() != State::Stepping || !m_player)
        return;
    // From here libvlc decodes a picture ahead of the one it shows.
    m_decoderAhead.store(true);
    m_player->nextFrame();
    // Decoding may have fallen behind on a busy machine: once more, later.
    if (--m_stepRetriesLeft > 0)
        QTimer::singleShot(2 * stepRetryMs, this, [this, serial] { retryStep(serial); });
}

void Qarn4FrameSource::seek(quint64 pts)
{
    if (!m_isBufferInUse.load())
        return;
    FrameSource::seek(pts);
}

void Qarn4FrameSource::seekStarting()
{
    m_awaitingKeyFrame = true;
    ++m_stepSerial; // a step waiting to be taken again is over
    // What the player displays until it drops its pictures is from the old position.
    if (m_output)
        m_output->beginFlush();
    // Paused, the frames at the new position are waited for like a step, and the
    // first key frame among them is recorded.
    const bool paused = changeState(State::Paused, State::Stepping, State::Stepping);
    if (paused) {
        m_stepKeyFrameTaken.store(false);
        m_decoderAhead.store(false);
    }
    {
        QMutexLocker lock(&m_displayMutex);
        m_picturesDue = paused ? 1 : 0;
    }
    QMutexLocker lock(&m_keyFrameMutex);
    m_keyFrames.clear();
}

void Qarn4FrameSource::seekToKeyFrame(const KeyFrameMark& mark)
{
    const qint64 ahead = qMax<qint64>(0, m_timeline.load() - mark.timeline);
    seek(mark.pts + quint64(ahead));
}

void Qarn4FrameSource::inUseCheck()
{
    emit sourceInUseUpdate(m_channel, m_isBufferInUse.load());
}

bool Qarn4FrameSource::keyFrameAtOrBefore(qint64 shownTimeline, KeyFrameMark* mark) const
{
    QMutexLocker lock(&m_keyFrameMutex);
    if (m_keyFrames.isEmpty())
        return false;
    *mark = m_keyFrames.first();
    for (const KeyFrameMark& each : m_keyFrames) {
        if (each.timeline > shownTimeline)
            break;
        *mark = each;
    }
    return true;
}

Qarn4FrameSource::ShownFrame Qarn4FrameSource::shownFrame() const
{
    QMutexLocker lock(&m_displayMutex);
    return m_shown;
}

bool Qarn4FrameSource::shownKeyFrame(KeyFrameMark* mark) const
{
    ShownFrame shown;
    {
        QMutexLocker lock(&m_displayMutex);
        if (!m_shownSinceSeek)
            return false;
        shown = m_shown;
    }
    QMutexLocker lock(&m_keyFrameMutex);
    bool found = false;
    for (const KeyFrameMark& each : m_keyFrames) {
        if (each.timeline > shown.timeline)
            break;
        *mark = each;
        found = true;
    }
    return found;
}

void Qarn4FrameSource::pictureDisplayed(bool sameAsBefore)
{
    QVector<QSharedPointer<NvrMetadataPoint>> shown;
    {
        QMutexLocker lock(&m_displayMutex);
        if (m_inFlight.isEmpty())
            return; // the picture on show again, or one the player dropped its frames for
        const qint64 now = m_displayClock.nsecsElapsed() / 1000;

        // libvlc draws the picture on show again now and then; only a new picture takes
        // the next frame handed out. A picture unlike the one before is new. One like
        // it is new while playing when its time has come: a still scene, or a copy of
        // a one-frame-per-second channel's frame (then only a copy, since the next
        // recorded frame always looks different to it).
        const State state = this->state();
        const ShownFrame& next = m_inFlight.first();
        bool fresh = !sameAsBefore;
        if (!fresh && !m_shownSinceSeek) {
            // The player draws nothing between dropping its pictures and the first new one.
            fresh = now - m_flushedAtUs >= flushSettledUs;
        } else if (!fresh && state != State::Paused && state != State::Stepping) {
            const bool copy = next.filePos == m_shown.filePos;
            const double rate = qMax(0.01, m_playRate.load());
            const auto interval = qint64(double(next.timeline - m_shown.timeline) / rate);
            fresh = (copy || m_fps != 1) && now - m_lastFreshUs + redrawMarginUs >= interval;
        }
        if (!fresh)
            return;
        m_lastFreshUs = now;
        m_picturesDue = 0;
        // A new picture after copies not yet counted: they have been on show.
        if (!sameAsBefore && m_shownSinceSeek) {
            while (m_inFlight.size() > 1 && m_inFlight.first().filePos == m_shown.filePos) {
                m_shown = m_inFlight.takeFirst();
                shown.append(m_inFlightMetadata.takeFirst());
            }
        }
        m_shown = m_inFlight.takeFirst();
        shown.append(m_inFlightMetadata.takeFirst());
        m_shownSinceSeek = true;
    }
    for (const QSharedPointer<NvrMetadataPoint>& metadata : qAsConst(shown))
        emit metadataReceived(metadata, m_isMainChannel.load());
}

void Qarn4FrameSource::rememberKeyFrame(const KeyFrameMark& mark)
{
    QMutexLocker lock(&m_keyFrameMutex);
    if (m_keyFrames.size() >= keptKeyFrames)
        m_keyFrames.removeFirst();
    m_keyFrames.append(mark);
}

int Qarn4FrameSource::waitForFrame()
{
    QMutexLocker lock(&m_queueMutex);
    while (m_queue.isEmpty() && !m_flushPending.load()) {
        const State state = stateLocked();
        if (state == State::Stopped) {
            m_isClosed.store(true);
            return -1;
        }
        if (m_fileFinished.load()) {
            m_isClosed.store(true);
            emit sourceClosed(m_channel);
            return -1;
        }
        // A step waits for its picture, and so does a seek, whose frames are on their
        // way. Paused, the player gets no frame but keeps its input: it takes the
        // pause, and a later step reads on from here. It reads again only while it
        // buffers, so after the first such answer a while passes before the next.
        if (state == State::Paused && !getIsSeeking()) {
            if (!m_idleAnswered) {
                m_idleAnswered = true;
                return 1;
            }
            waitForFrameLocked(pausedIdleMs);
            if (m_queue.isEmpty() && !m_flushPending.load() && stateLocked() == State::Paused
                && !getIsSeeking())
                return 1;
            continue;
        }
        m_idleAnswered = false;
        waitForFrameLocked(waitSliceMs);
    }
    m_idleAnswered = false;
    return 0;
}

int Qarn4FrameSource::getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer)
{
    NvrVideoFrame* frame = nullptr;
    forever {
        const bool stopped = state() == State::Stopped;
        if (stopped)
            m_isClosed.store(true);
        const int waited = stopped ? -1 : waitForFrame();
        if (waited < 0) {
            inputEnded();
            return -1;
        }
        if (waited > 0) {
            // Everything handed out has reached the decoder, so the next step may
            // find no picture decoded beyond the one on show (the step is then
            // repeated, as after a paused seek). The time moves on for the read to
            // return.
            m_decoderAhead.store(false);
            *dts = *pts = ++m_lastDts;
            *bufferSize = 0;
            *buffer = nullptr;
            return 0;
        }
        if (m_flushPending.exchange(false)) {
            // No frame: the player's read returns and it drops what it holds before it
            // reads the frames from the new position. The time must move on for the
            // read to return.
            if (m_output)
                m_output->endFlush();
            {
                QMutexLocker lock(&m_displayMutex);
                m_inFlight.clear();
                m_inFlightMetadata.clear();
                m_shownSinceSeek = false;
                m_flushedAtUs = m_displayClock.nsecsElapsed() / 1000;
            }
            *dts = *pts = ++m_lastDts;
            *bufferSize = 0;
            *buffer = nullptr;
            return 0;
        }
        frame = static_cast<NvrVideoFrame*>(dequeue());
        if (!frame)
            continue; // cleared by a seek or stop meanwhile
        if (m_playRate.load() > 3.0 && !frame->isIFrame) {
            delete frame;
            continue;
        }
        break;
    }

    // The player only reads the bytes; constData() keeps bytes shared with repeated
    // frames from being copied.
    void* bytes = const_cast<char*>(frame->data.constData());
    handOut(bytes, frame);

    qint64 timeline = m_timeline.load();
    if (m_isSeeking.load(std::memory_order_acquire)) {
        m_isSeeking.store(false, std::memory_order_relaxed);
        timeline += frame->pts - qint64(m_seekPts.load(std::memory_order_relaxed));
    } else if (m_lastPts.load() != 0) {
        timeline += frame->pts - m_lastPts.load();
    }
    m_timeline.store(timeline);

    *dts = timeline;
    *pts = timeline;
    *bufferSize = size_t(frame->data.size());
    *buffer = bytes;
    m_lastPts.store(frame->pts);
    m_lastDts = timeline;
    {
        QMutexLocker lock(&m_displayMutex);
        if (m_inFlight.size() >= maxInFlight) {
            m_inFlight.removeFirst();
            m_inFlightMetadata.removeFirst();
        }
        m_inFlight.append({true, timeline, quint64(frame->pts), frame->filePos, frame->isIFrame});
        m_inFlightMetadata.append(frame->metadata);
    }

    if (frame->isIFrame) {
        if (state() != State::Stepping || !m_stepKeyFrameTaken.load()) {
            m_stepKeyFrameTaken.store(true);
            m_lastIFramePts.store(quint64(frame->pts));
            m_lastIFrameAbsFilePos.store(frame->filePos);
        }
        rememberKeyFrame({timeline, quint64(frame->pts), frame->filePos});
    }
    return 0;
}
