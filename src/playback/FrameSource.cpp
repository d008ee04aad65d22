/*
 * Feeds one media player from a queue of frames that this object owns. Frames enter through
 * appendLocked() and leave through takeFirstLocked(); handOut() then records them by the address
 * of their bytes, and releaseFrame() deletes them when the player gives that address back. State
 * changes and new frames wake a thread waiting in waitForFrameLocked(). The base enqueue() only
 * frees its frame, so a subclass must override it to queue anything.
 */
#include "FrameSource.h"

#include "LogManager.h"
#include "NvrGenericFrame.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaVideoOutput.h"

#include <QMutexLocker>
#include <QQmlEngine>

namespace {
const QString imemMrl = QStringLiteral("imem://");
}

FrameSource::FrameSource(QmlMediaConfig::ImemCodec codec, LogManager* log, QObject* parent, PlayerStart start)
    : ImemFrameSource(parent)
    , m_codec(codec)
{
    // Has no parent because shutDown() deletes it, which must happen before the frames whose bytes
    // it holds are freed.
    m_player = new QmlMediaPlayer(nullptr);
    m_player->set_codec(codec);
    m_player->set_logger(log);
    m_player->set_frameSource(this);
    m_player->set_debug(log && log->getVlcDebugging());
    // Without a sound device the player falls back to silence; the run's first such
    // player says so in the log, once.
    connect(&m_player->config(), &QmlMediaConfig::audioOutputFailed, this, [] {
        if (QmlMediaConfig::claimAudioOutputReport())
            LogManager::writeInfo(QStringLiteral("Warning: no sound device could be opened; playing without sound"));
    });
    // QML receives the player through the engine; it must never take it over.
    QQmlEngine::setObjectOwnership(m_player, QQmlEngine::CppOwnership);
    if (start == PlayerStart::Now)
        startPlayer();
}

void FrameSource::startPlayer()
{
    m_player->componentComplete();
}

FrameSource::~FrameSource()
{
    shutDown();
    QMutexLocker lock(&m_queueMutex);
    clearLocked();
    const QList<NvrGenericFrame*> inUse = m_framesInUse.values();
    m_framesInUse.clear();
    qDeleteAll(inUse);
}

void FrameSource::shutDown()
{
    // Stopped first: stopping the player waits for its input thread, which leaves
    // getFrame() only once it sees the state.
    setState(State::Stopped);
    if (!m_player)
        return;
    m_player->stop();
    delete m_player;
    m_player = nullptr;
}

FrameSource::State FrameSource::state() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_state;
}

void FrameSource::setState(State state)
{
    QMutexLocker lock(&m_queueMutex);
    if (m_state != State::Stopped)
        m_state = state;
    m_frameAvailable.wakeAll();
}

// Test and change share one lock, so a stop() on another thread cannot slip in between and be
// overwritten.
bool FrameSource::changeState(State from, State orFrom, State to)
{
    QMutexLocker lock(&m_queueMutex);
    if (m_state != from && m_state != orFrom)
        return false;
    m_state = to;
    m_frameAvailable.wakeAll();
    return true;
}

void FrameSource::enqueue(NvrGenericFrame* frame)
{
    delete frame;
}

NvrGenericFrame* FrameSource::dequeue()
{
    QMutexLocker lock(&m_queueMutex);
    return takeFirstLocked();
}

bool FrameSource::isQueueEmpty()
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.isEmpty();
}

void FrameSource::clearQueue()
{
    QMutexLocker lock(&m_queueMutex);
    clearLocked();
}

void FrameSource::play()
{
    setState(State::Playing);
    if (!m_player)
        return;
    // A player not yet on the input is given it for the first time; one whose input has ended is
    // stopped and given it again; otherwise playback resumes. exchange() clears the end mark as it
    // tests it, so one ended input causes one restart.
    if (m_player->get_mrl() != imemMrl) {
        m_player->play(imemMrl);
        firstStarted();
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

void FrameSource::pause()
{
    setState(State::Paused);
    if (m_player)
        m_player->pause();
}

void FrameSource::step()
{
    setState(State::Stepping);
    if (m_player)
        m_player->nextFrame();
}

void FrameSource::seek(quint64 pts)
{
    // Stored before the flag: a thread that sees m_isSeeking through the acquiring load also sees
    // this position. In the other order it could pair the flag with the previous target.
    m_seekPts.store(pts, std::memory_order_relaxed);
    m_isSeeking.store(true, std::memory_order_release);
    seekStarting();
    clearQueue();
    if (m_player)
        m_player->set_position(0.0);
    QMutexLocker lock(&m_queueMutex);
    m_flushPending.store(true);
    m_frameAvailable.wakeAll();
}

void FrameSource::stop()
{
    {
        // This lock must end with the block, because setState() takes the same mutex, which is not
        // recursive.
        QMutexLocker lock(&m_queueMutex);
        clearLocked();
    }
    setState(State::Stopped);
    if (m_player)
        m_player->stop();
}

void FrameSource::setPlayRate(double rate)
{
    m_playRate.store(rate);
    if (m_player)
        m_player->get_input()->set_rate(rate);
}

void FrameSource::setFileFinished(bool finished)
{
    // Locked although the flag is atomic: otherwise the wake-up could fall between a waiting
    // thread's test and its wait, and be lost.
    QMutexLocker lock(&m_queueMutex);
    m_fileFinished.store(finished);
    m_frameAvailable.wakeAll();
}

void FrameSource::setVolume(int volume)
{
    m_muted.store(volume <= 0);
    // Raised to 0 before the cast, since -5 as an unsigned number would be a huge volume.
    if (m_player)
        m_player->set_volume(unsigned(qMax(0, volume)));
}

void FrameSource::handOut(void* bytes, NvrGenericFrame* frame)
{
    // The parameter sets give the picture size before libvlc decodes (no scaling).
    if (m_codec == QmlMediaConfig::H264 && m_player && frame)
        m_player->videoOutput()->readStreamHeaders(bytes, size_t(frame->data.size()));
    QMutexLocker lock(&m_queueMutex);
    m_framesInUse.insert(bytes, frame);
}

int FrameSource::releaseFrame(size_t bufferSize, void* buffer)
{
    Q_UNUSED(bufferSize)
    NvrGenericFrame* frame = nullptr;
    {
        QMutexLocker lock(&m_queueMutex);
        // Each release removes one entry, so other frames recorded under the same address stay
        // until their own release. An unknown address changes nothing.
        auto it = m_framesInUse.find(buffer);
        if (it == m_framesInUse.end())
            return 0;
        frame = it.value();
        m_framesInUse.erase(it);
    }
    delete frame;
    return 0;
}

void FrameSource::appendLocked(NvrGenericFrame* frame)
{
    m_queue.append(frame);
    m_queueLength.store(m_queue.size(), std::memory_order_relaxed);
    m_frameAvailable.wakeAll();
}

NvrGenericFrame* FrameSource::takeFirstLocked()
{
    if (m_queue.isEmpty())
        return nullptr;
    NvrGenericFrame* frame = m_queue.takeFirst();
    m_queueLength.store(m_queue.size(), std::memory_order_relaxed);
    return frame;
}

void FrameSource::clearLocked()
{
    const QList<NvrGenericFrame*> frames = m_queue;
    m_queue.clear();
    m_queueLength.store(0, std::memory_order_relaxed);
    qDeleteAll(frames);
}

void FrameSource::waitForFrameLocked(unsigned long milliseconds)
{
    // The mutex is released during the wait and held again on return. The wait may also end by
    // timeout, so the caller must test the queue and the state afresh.
    m_frameAvailable.wait(&m_queueMutex, milliseconds);
}
