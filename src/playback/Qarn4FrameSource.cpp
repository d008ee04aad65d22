#include "Qarn4FrameSource.h"

#include "NvrVideoFrame.h"
#include "QmlMediaPlayer.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
// A safety net only: every change that ends a wait also wakes it.
constexpr unsigned long waitSliceMs = 10;
}

Qarn4FrameSource::Qarn4FrameSource(QmlMediaConfig::ImemCodec codec, int channel, LogManager* log,
                                   PlayerStart start)
    : FrameSource(codec, log, nullptr, start)
    , m_channel(channel)
{
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>("QSharedPointer<NvrMetadataPoint>");
}

Qarn4FrameSource::~Qarn4FrameSource()
{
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

void Qarn4FrameSource::step()
{
    if (!m_isBufferInUse.load())
        return;
    m_stepKeyFrameTaken.store(false);
    FrameSource::step();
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
    // Paused, the frames at the new position are waited for like a step, and the
    // first key frame among them is recorded.
    if (changeState(State::Paused, State::Stepping, State::Stepping))
        m_stepKeyFrameTaken.store(false);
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
    while (m_queue.isEmpty()) {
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
        // way; a pause with nothing queued ends the input for now (play() starts it
        // again).
        if (state == State::Paused && !getIsSeeking())
            return -1;
        waitForFrameLocked(waitSliceMs);
    }
    return 0;
}

int Qarn4FrameSource::getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer)
{
    NvrVideoFrame* frame = nullptr;
    forever {
        const bool stopped = state() == State::Stopped;
        if (stopped)
            m_isClosed.store(true);
        if (stopped || waitForFrame() != 0) {
            inputEnded();
            return -1;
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

    emit metadataReceived(frame->metadata, m_isMainChannel.load());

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
