#include "QmlMediaVideoOutput.h"

#include "H264StreamInfo.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaVideoSurface.h"
#include "player.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>
#include <vector>

// Spare pictures of the current format. Pictures find their way back here from any
// thread when their last holder lets them go, possibly after the output is gone.
class QmlMediaVideoOutput::FramePool
{
public:
    static constexpr size_t maxSpare = 4;

    ~FramePool()
    {
        for (QmlMediaI420Frame* frame : m_spare)
            delete frame;
    }

    void reset(unsigned width, unsigned height)
    {
        std::vector<QmlMediaI420Frame*> old;
        {
            QMutexLocker lock(&m_mutex);
            m_width = width;
            m_height = height;
            old.swap(m_spare);
        }
        for (QmlMediaI420Frame* frame : old)
            delete frame;
    }

    static QSharedPointer<QmlMediaI420Frame> take(const std::shared_ptr<FramePool>& pool)
    {
        QmlMediaI420Frame* frame = nullptr;
        unsigned width = 0;
        unsigned height = 0;
        {
            QMutexLocker lock(&pool->m_mutex);
            width = pool->m_width;
            height = pool->m_height;
            if (!pool->m_spare.empty()) {
                frame = pool->m_spare.back();
                pool->m_spare.pop_back();
            }
        }
        if (!frame) {
            if (width == 0 || height == 0)
                return {};
            frame = new QmlMediaI420Frame(width, height);
        }
        frame->setVideoSize(QSize());
        frame->setFullRange(false);
        std::weak_ptr<FramePool> weak = pool;
        return QSharedPointer<QmlMediaI420Frame>(frame, [weak](QmlMediaI420Frame* released) {
            if (auto owner = weak.lock())
                owner->giveBack(released);
            else
                delete released;
        });
    }

private:
    void giveBack(QmlMediaI420Frame* frame)
    {
        {
            QMutexLocker lock(&m_mutex);
            const bool current = frame->width() == quint16(m_width + (m_width & 1u))
                && frame->height() == quint16(m_height + (m_height & 1u));
            if (current && m_spare.size() < maxSpare) {
                m_spare.push_back(frame);
                return;
            }
        }
        delete frame;
    }

    QMutex m_mutex;
    unsigned m_width = 0;
    unsigned m_height = 0;
    std::vector<QmlMediaI420Frame*> m_spare;
};

QmlMediaVideoOutput::QmlMediaVideoOutput(std::shared_ptr<vlc::player> player, QObject* parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_pool(std::make_shared<FramePool>())
{
}

QmlMediaVideoOutput::~QmlMediaVideoOutput()
{
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
    }
    // The video output thread may be inside a callback until libvlc is stopped, and
    // the callbacks use the members below.
    close();
    QVector<QSharedPointer<QmlMediaI420Frame>> locked;
    QSharedPointer<QmlMediaI420Frame> render;
    {
        QMutexLocker lock(&m_mutex);
        locked.swap(m_lockedFrames);
        render.swap(m_renderFrame);
        m_latestPicture.reset();
    }
    m_surfaces.clear();
}

bool QmlMediaVideoOutput::init()
{
    if (!m_player || !m_player->is_open())
        return false;
    return open(&m_player->basic_player());
}

void QmlMediaVideoOutput::registerVideoSurface(QmlMediaVideoSurface* surface)
{
    if (surface && !m_surfaces.contains(surface))
        m_surfaces.append(surface);
}

void QmlMediaVideoOutput::unregisterVideoSurface(QmlMediaVideoSurface* surface)
{
    m_surfaces.removeAll(surface);
}

QSharedPointer<const QmlMediaI420Frame> QmlMediaVideoOutput::latestPicture() const
{
    QMutexLocker lock(&m_mutex);
    return m_latestPicture;
}

QSharedPointer<const QmlMediaI420Frame> QmlMediaVideoOutput::renderFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_renderFrame;
}

void QmlMediaVideoOutput::readStreamHeaders(const void* data, size_t size)
{
    const QSize visible = H264StreamInfo::visibleSize(data, size);
    if (!visible.isValid())
        return;
    QMutexLocker lock(&m_mutex);
    m_streamVideoSize = visible;
}

unsigned QmlMediaVideoOutput::video_format_cb(char* chroma, unsigned* width, unsigned* height,
                                              unsigned* pitches, unsigned* lines)
{
    // A full-range stream is offered as J420 and taken as it is: asked for I420,
    // libvlc would convert every picture to limited range. Its pictures are marked
    // full range for drawing. Hardware surfaces ("VAOP", "VDV0", ...) are refused so
    // that libvlc falls back to decoding in software.
    const bool fullRange = std::memcmp(chroma, "J420", 4) == 0;
    if (std::memcmp(chroma, "I420", 4) != 0 && !fullRange)
        return 0;
    if (*width == 0 || *height == 0 || *width >= 0xffff || *height >= 0xffff)
        return 0;

    // libvlc offers the decoder's padded size (the height rounded up to 32 lines and
    // two more). Asked for the visible size instead, it crops rather than scales.
    QSize visible;
    {
        QMutexLocker lock(&m_mutex);
        visible = m_streamVideoSize;
    }
    constexpr unsigned maxPadding = 64;
    if (visible.isValid() && unsigned(visible.width()) <= *width && unsigned(visible.height()) <= *height
        && *width - unsigned(visible.width()) < maxPadding && *height - unsigned(visible.height()) < maxPadding
        && visible.width() % 2 == 0 && visible.height() % 2 == 0) {
        *width = unsigned(visible.width());
        *height = unsigned(visible.height());
    } else {
        visible = QSize();
    }

    const auto w = quint16(*width + (*width & 1u));
    const auto h = quint16(*height + (*height & 1u));
    QmlMediaI420Frame::layout(w, h, pitches, lines);

    QVector<QSharedPointer<QmlMediaI420Frame>> locked;
    QSharedPointer<QmlMediaI420Frame> render;
    {
        QMutexLocker lock(&m_mutex);
        m_pool->reset(w, h);
        locked.swap(m_lockedFrames);
        m_lockSerials.clear();
        render.swap(m_renderFrame);
        m_latestPicture.reset();
        m_renderFrameFresh = false;
        m_videoSize = visible;
        m_fullRange = fullRange;
        m_adjustPending = true;
        m_sizeRetries = 0;
    }
    // The old pictures go outside the lock: their last release may run the pool.
    return pictureBuffers;
}

void QmlMediaVideoOutput::video_cleanup_cb()
{
    QVector<QSharedPointer<QmlMediaI420Frame>> locked;
    QSharedPointer<QmlMediaI420Frame> render;
    {
        QMutexLocker lock(&m_mutex);
        m_pool->reset(0, 0);
        locked.swap(m_lockedFrames);
        render.swap(m_renderFrame);
        m_latestPicture.reset();
        m_renderFrameFresh = false;
        m_lockSerials.clear();
        m_flushing = false;
        m_videoSize = QSize();
        m_sizeRetries = 0;
    }
    QMetaObject::invokeMethod(this, "frameUpdated", Qt::AutoConnection);
}

void* QmlMediaVideoOutput::video_lock_cb(void** planes)
{
    QSharedPointer<QmlMediaI420Frame> frame = FramePool::take(m_pool);
    if (!frame) {
        planes[0] = planes[1] = planes[2] = nullptr;
        return nullptr;
    }
    for (int i = 0; i < QmlMediaI420Frame::planeCount; ++i)
        planes[i] = frame->plane(i);
    QSharedPointer<QmlMediaI420Frame> abandoned;
    QMutexLocker lock(&m_mutex);
    frame->setFullRange(m_fullRange);
    // libvlc holds no more pictures than it was given buffers for; older ones that
    // were never displayed have been dropped by it.
    if (m_lockedFrames.size() >= maxLockedFrames) {
        abandoned = m_lockedFrames.takeFirst();
        m_lockSerials.removeFirst();
    }
    m_lockedFrames.append(frame);
    m_lockSerials.append(++m_locks);
    lock.unlock();
    return frame.data();
}

void QmlMediaVideoOutput::video_unlock_cb(void* picture, void* const* planes)
{
    // libvlc has written the picture; it is displayed, or dropped, afterwards.
    Q_UNUSED(picture)
    Q_UNUSED(planes)
}

void QmlMediaVideoOutput::beginFlush()
{
    QMutexLocker lock(&m_mutex);
    m_flushing = true;
    m_flushEnded = false;
}

void QmlMediaVideoOutput::endFlush()
{
    QMutexLocker lock(&m_mutex);
    if (!m_flushing)
        return;
    m_flushEnded = true;
    m_locksAtFlushEnd = m_locks;
}

void QmlMediaVideoOutput::setDisplayListener(std::function<void(bool)> listener)
{
    QMutexLocker lock(&m_listenerMutex);
    m_displayListener = std::move(listener);
}

quint64 QmlMediaVideoOutput::sampleKey(const QmlMediaI420Frame& frame)
{
    // FNV-1a over a 16 x 16 grid of every plane.
    constexpr int grid = 16;
    quint64 key = 14695981039346656037ull;
    for (int plane = 0; plane < QmlMediaI420Frame::planeCount; ++plane) {
        const uchar* bytes = frame.plane(plane);
        const int width = plane == 0 ? frame.width() : frame.width() / 2;
        const int height = plane == 0 ? frame.height() : frame.height() / 2;
        if (!bytes || width <= 0 || height <= 0)
            continue;
        for (int row = 0; row < grid; ++row) {
            const uchar* line = bytes + size_t(row * height / grid) * frame.pitch(plane);
            for (int column = 0; column < grid; ++column) {
                key ^= line[column * width / grid];
                key *= 1099511628211ull;
            }
        }
    }
    return key;
}

void QmlMediaVideoOutput::video_display_cb(void* picture)
{
    QSharedPointer<QmlMediaI420Frame> previous;
    QSharedPointer<QmlMediaI420Frame> displayed;
    QSharedPointer<QmlMediaI420Frame> shown;
    {
        QMutexLocker lock(&m_mutex);
        quint64 serial = 0;
        for (int i = 0; i < m_lockedFrames.size(); ++i) {
            if (m_lockedFrames.at(i).data() == picture) {
                shown = m_lockedFrames.takeAt(i);
                serial = m_lockSerials.takeAt(i);
                break;
            }
        }
        if (m_flushing) {
            // A picture taken for display before libvlc dropped its pictures is from
            // the old position; the surfaces keep what they show until a new one.
            if (!shown || !m_flushEnded || serial <= m_locksAtFlushEnd)
                return;
            m_flushing = false;
        }
        if (shown) {
            previous = m_renderFrame;
            m_renderFrame = shown;
            m_renderFrameFresh = true;
            // Nothing else holds the picture yet. With its size known it can be drawn
            // before the hand-over below reaches the main thread.
            if (m_videoSize.isValid()) {
                shown->setVideoSize(m_videoSize);
                m_latestPicture = shown;
            } else {
                m_latestPicture.reset();
            }
            if (!m_closing)
                displayed = shown;
        } else if (!m_renderFrame || m_renderFrame.data() != picture) {
            return;
        }
        if (m_closing)
            return;
    }
    if (displayed) {
        QMutexLocker lock(&m_listenerMutex);
        if (m_displayListener) {
            const quint64 key = sampleKey(*displayed);
            const bool same = key == m_lastSampleKey;
            m_lastSampleKey = key;
            m_displayListener(same);
        }
    }
    QMetaObject::invokeMethod(this, "frameUpdated", Qt::AutoConnection);
}

QSize QmlMediaVideoOutput::reportedVideoSize() const
{
    libvlc_media_player_t* mediaPlayer = get_mp();
    if (!mediaPlayer)
        return QSize();
    unsigned width = 0;
    unsigned height = 0;
    if (libvlc_video_get_size(mediaPlayer, 0, &width, &height) != 0 || width == 0 || height == 0
        || width > 0xffff || height > 0xffff)
        return QSize();
    return QSize(int(width), int(height));
}

void QmlMediaVideoOutput::frameUpdated()
{
    QSharedPointer<QmlMediaI420Frame> frame;
    bool fresh = false;
    bool adjustPending = false;
    QSize videoSize;
    {
        QMutexLocker lock(&m_mutex);
        if (m_closing)
            return;
        frame = m_renderFrame;
        fresh = m_renderFrameFresh;
        m_renderFrameFresh = false;
        videoSize = m_videoSize;
        adjustPending = m_adjustPending && fresh;
    }
    // A video output made after the adjust filter was switched on has not been told;
    // it is, once libvlc lists it.
    if (adjustPending && m_player && m_player->video().start_adjust_filter_if_wanted()) {
        QMutexLocker lock(&m_mutex);
        m_adjustPending = false;
    }
    if (frame && fresh) {
        // libvlc knows the video's size only once pictures flow, and reports it
        // without blocking; asked here, on the thread that also changes the media.
        if (!videoSize.isValid()) {
            videoSize = reportedVideoSize();
            QMutexLocker lock(&m_mutex);
            if (videoSize.isValid()) {
                m_videoSize = videoSize;
            } else if (m_sizeRetries < maxSizeRetries) {
                // libvlc may display the first picture before it lists its video output,
                // which is where the size comes from (on a busy machine, a while before).
                // Shown now, the picture would include the decoder's padding rows.
                ++m_sizeRetries;
                if (m_renderFrame == frame)
                    m_renderFrameFresh = true;
                lock.unlock();
                QTimer::singleShot(sizeRetryMs, this, &QmlMediaVideoOutput::frameUpdated);
                return;
            }
        }
        // Not presented yet; a picture a surface may already draw has this size.
        if (frame->videoSize() != videoSize)
            frame->setVideoSize(videoSize);
    }
    const QSharedPointer<const QmlMediaI420Frame> shown = frame;
    const QList<QmlMediaVideoSurface*> surfaces = m_surfaces;
    for (QmlMediaVideoSurface* surface : surfaces) {
        if (m_surfaces.contains(surface))
            surface->presentFrame(shown);
    }
}
