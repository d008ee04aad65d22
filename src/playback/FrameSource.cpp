#include "FrameSource.h"

#include "LogManager.h"
#include "NvrGenericFrame.h"
#include "QmlMediaPlayer.h"

#include <QMutexLocker>
#include <QQmlEngine>

FrameSource::FrameSource(QmlMediaConfig::ImemCodec codec, QObject* parent)
    : ImemFrameSource(parent)
    , m_codec(codec)
{
    m_player = new QmlMediaPlayer(nullptr);
    m_player->set_codec(codec);
    LogManager* log = LogManager::logManager();
    m_player->set_logger(log);
    m_player->set_frameSource(this);
    m_player->set_debug(log->getVlcDebugging());
    m_player->componentComplete();
    // QML receives the player through the engine; it must never take it over.
    QQmlEngine::setObjectOwnership(m_player, QQmlEngine::CppOwnership);
}

FrameSource::~FrameSource()
{
    shutDownPlayer();
    QMutexLocker lock(&m_queueMutex);
    clearLocked();
}

void FrameSource::shutDownPlayer()
{
    if (!m_player)
        return;
    wakeWaiter();
    m_player->stop();
    delete m_player;
    m_player = nullptr;
}

void FrameSource::enqueue(NvrGenericFrame* frame)
{
    delete frame;
}

NvrGenericFrame* FrameSource::dequeue()
{
    return nullptr;
}

bool FrameSource::isQueueEmpty()
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.isEmpty();
}

int FrameSource::releaseFrame(size_t bufferSize, void* buffer)
{
    Q_UNUSED(bufferSize)
    Q_UNUSED(buffer)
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

void FrameSource::wakeWaiter()
{
    QMutexLocker lock(&m_queueMutex);
    m_frameAvailable.wakeAll();
}

void FrameSource::waitForFrameLocked(unsigned long milliseconds)
{
    m_frameAvailable.wait(&m_queueMutex, milliseconds);
}

void FrameSource::setVolume(int volume)
{
    if (m_player)
        m_player->set_volume(unsigned(qMax(0, volume)));
}
