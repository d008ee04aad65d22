#include "Qarn4FrameSource.h"

#include "NvrVideoFrame.h"
#include "QmlMediaPlayer.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
const QString imemMrl = QStringLiteral("imem://");
// A safety net only: every change that ends a wait also wakes it.
constexpr unsigned long waitSliceMs = 10;
}

Qarn4FrameSource::Qarn4FrameSource(QmlMediaConfig::ImemCodec codec, int channel)
    : FrameSource(codec, nullptr)
    , m_channel(channel)
{
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>("QSharedPointer<NvrMetadataPoint>");
}

Qarn4FrameSource::~Qarn4FrameSource()
{
    // Raised first: stopping the player waits for its input thread, which leaves
    // getFrame() only once it sees this flag.
    m_stopped.store(true);
    shutDownPlayer();
    {
        QMutexLocker lock(&m_queueMutex);
        clearLocked();
    }
    const QList<NvrGenericFrame*> inUse = m_framesInUse.values();
    m_framesInUse.clear();
    qDeleteAll(inUse);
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
    m_isBufferInUse = true;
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

bool Qarn4FrameSource::isQueueEmpty()
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.isEmpty();
}

void Qarn4FrameSource::clearQueue()
{
    QMutexLocker lock(&m_queueMutex);
    clearLocked();
}

void Qarn4FrameSource::play()
{
    m_paused.store(false);
    m_stepping.store(false);
    wakeWaiter();
    if (!m_player)
        return;
    if (m_player->get_mrl() != imemMrl) {
        m_player->play(imemMrl);
        QTimer::singleShot(1000, this, &Qarn4FrameSource::inUseCheck);
    } else if (m_inputEnded.exchange(false)) {
        // The input has answered its end but the player may not have reached Ended
        // yet; a plain play() would then only resume a dying input.
        m_isClosed.store(false);
        m_player->stop();
        m_player->play(imemMrl);
    } else {
        m_player->play();
    }
}

void Qarn4FrameSource::pause()
{
    m_paused.store(true);
    m_stepping.store(false);
    wakeWaiter();
    if (m_player)
        m_player->pause();
}

void Qarn4FrameSource::step()
{
    if (!m_isBufferInUse)
        return;
    m_stepping.store(true);
    m_stepKeyFrameTaken.store(false);
    if (m_player)
        m_player->nextFrame();
}

void Qarn4FrameSource::seek(quint64 pts)
{
    if (!m_isBufferInUse)
        return;
    m_seekPts.store(pts, std::memory_order_relaxed);
    m_isSeeking.store(true, std::memory_order_release);
    m_awaitingKeyFrame = true;
    if (m_paused.load()) {
        // Waits for the frames at the new position like a step, and records the first
        // key frame among them.
        m_stepKeyFrameTaken.store(false);
        m_stepping.store(true);
    }
    clearQueue();
    {
        QMutexLocker lock(&m_keyFrameMutex);
        m_keyFrames.clear();
    }
    if (m_player)
        m_player->set_position(0.0);
}

void Qarn4FrameSource::seekToKeyFrame(const KeyFrameMark& mark)
{
    const qint64 ahead = qMax<qint64>(0, m_timeline.load() - mark.timeline);
    seek(mark.pts + quint64(ahead));
}

void Qarn4FrameSource::stop()
{
    clearQueue();
    m_stopped.store(true);
    m_paused.store(false);
    m_stepping.store(false);
    wakeWaiter();
    if (m_player)
        m_player->stop();
}

void Qarn4FrameSource::setPlayRate(double rate)
{
    m_playRate.store(rate);
    if (m_player)
        m_player->get_input()->set_rate(rate);
}

void Qarn4FrameSource::setFileFinished(bool finished)
{
    m_fileFinished.store(finished);
    wakeWaiter();
}

void Qarn4FrameSource::inUseCheck()
{
    emit sourceInUseUpdate(m_channel, m_isBufferInUse);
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
        if (m_stopped.load()) {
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
        if (m_paused.load() && !m_stepping.load() && !getIsSeeking())
            return -1;
        waitForFrameLocked(waitSliceMs);
    }
    return 0;
}

int Qarn4FrameSource::getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer)
{
    NvrVideoFrame* frame = nullptr;
    forever {
        if (m_stopped.load())
            m_isClosed.store(true);
        if (m_stopped.load() || waitForFrame() != 0) {
            m_inputEnded.store(true);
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
    m_framesInUse.insert(bytes, frame);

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
        if (!m_stepping.load() || !m_stepKeyFrameTaken.load()) {
            m_stepKeyFrameTaken.store(true);
            m_lastIFramePts.store(quint64(frame->pts));
            m_lastIFrameAbsFilePos.store(frame->filePos);
        }
        rememberKeyFrame({timeline, quint64(frame->pts), frame->filePos});
    }
    return 0;
}

int Qarn4FrameSource::releaseFrame(size_t bufferSize, void* buffer)
{
    Q_UNUSED(bufferSize)
    auto it = m_framesInUse.find(buffer);
    if (it == m_framesInUse.end())
        return 0;
    NvrGenericFrame* frame = it.value();
    m_framesInUse.erase(it);
    delete frame;
    return 0;
}
