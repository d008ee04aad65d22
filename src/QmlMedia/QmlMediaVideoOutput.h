#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QVector>

#include <functional>
#include <memory>

#include "basic_vmem_wrapper.h"

class QmlMediaI420Frame;
class QmlMediaVideoSurface;

namespace vlc {
class player;
}

/// Receives one player's decoded pictures as planar I420 and hands each finished
/// picture to the surfaces registered with it.
///
/// libvlc decodes into pictures taken from a small pool, one per lock; a picture goes
/// back to the pool only when no surface or scene-graph material holds it any more,
/// so libvlc never writes into a picture that is being drawn.
class QmlMediaVideoOutput : public QObject, public vlc::basic_vmem_wrapper
{
    Q_OBJECT

public:
    explicit QmlMediaVideoOutput(std::shared_ptr<vlc::player> player, QObject* parent = nullptr);
    ~QmlMediaVideoOutput() override;

    /// Attaches the video callbacks to the player's media player; false for a closed
    /// player.
    bool init();

    std::shared_ptr<vlc::player> player() const { return m_player; }
    void setPlayer(std::shared_ptr<vlc::player> player) { m_player = std::move(player); }

    void registerVideoSurface(QmlMediaVideoSurface* surface);
    void unregisterVideoSurface(QmlMediaVideoSurface* surface);
    QList<QmlMediaVideoSurface*> videoSurfaces() const { return m_surfaces; }

    /// Called on libvlc's video output thread whenever libvlc puts a picture on
    /// screen (not when the picture on show is merely presented again), with true
    /// when its samples match the picture before (libvlc redraws a still picture
    /// every 80 ms or so). An empty function removes the listener; a call in
    /// progress finishes first.
    void setDisplayListener(std::function<void(bool sameAsBefore)> listener);

    /// Any thread: a seek has begun. The pictures libvlc displays from now on are from
    /// the old position: they are neither handed to the surfaces nor told to the display
    /// listener, until one that libvlc took for display after endFlush().
    void beginFlush();
    /// Any thread: libvlc's read after the seek has returned, and it drops the pictures
    /// it holds.
    void endFlush();

    /// The last finished picture; null before the first one and after a cleanup.
    QSharedPointer<const QmlMediaI420Frame> renderFrame() const;
    /// Any thread: the last picture libvlc displayed once its video size is known, which
    /// the surfaces are handed next; null when there is none such.
    QSharedPointer<const QmlMediaI420Frame> latestPicture() const;

    /// Any thread: an H.264 access unit on its way to the player. A sequence parameter
    /// set in it tells the video's visible size before libvlc decodes a picture, so
    /// that pictures are made in that size and libvlc does not scale the video into
    /// its padded decoding size.
    void readStreamHeaders(const void* data, size_t size);

    // libvlc's video callbacks (on its video output thread).
    unsigned video_format_cb(char* chroma, unsigned* width, unsigned* height,
                             unsigned* pitches, unsigned* lines) override;
    void video_cleanup_cb() override;
    void* video_lock_cb(void** planes) override;
    void video_unlock_cb(void* picture, void* const* planes) override;
    void video_display_cb(void* picture) override;

public slots:
    /// Main thread: hands the render picture to every registered surface.
    void frameUpdated();

private:
    class FramePool;

    /// Buffers libvlc is told about; it locks, writes, unlocks and displays each in turn.
    static constexpr unsigned pictureBuffers = 3;
    static constexpr int maxLockedFrames = 2 * int(pictureBuffers);
    /// A first picture whose size libvlc does not report yet is held back and offered
    /// again this often, at most this many times, before it is shown at its buffer's
    /// (padded) size.
    static constexpr int sizeRetryMs = 20;
    static constexpr int maxSizeRetries = 50;

    /// Main thread: the size libvlc reports for the video, or an invalid size.
    QSize reportedVideoSize() const;

    std::shared_ptr<vlc::player> m_player;
    QList<QmlMediaVideoSurface*> m_surfaces;

    // Guards the pictures below and the video size; held for pointer work only.
    mutable QMutex m_mutex;
    std::shared_ptr<FramePool> m_pool;
    // Pictures libvlc has locked and not displayed yet, oldest first.
    QVector<QSharedPointer<QmlMediaI420Frame>> m_lockedFrames;
    // The order in which each of them was locked, alongside.
    QVector<quint64> m_lockSerials;
    quint64 m_locks = 0;
    // Between beginFlush() and the first picture locked after endFlush().
    bool m_flushing = false;
    bool m_flushEnded = false;
    quint64 m_locksAtFlushEnd = 0;
    QSharedPointer<QmlMediaI420Frame> m_renderFrame;
    // The render picture when its video size was known at its display.
    QSharedPointer<const QmlMediaI420Frame> m_latestPicture;
    // The render picture has not been presented yet, so only this object holds it.
    bool m_renderFrameFresh = false;
    QSize m_videoSize;
    // The visible size the stream's parameter sets give, and whether the current
    // format's samples are full range.
    QSize m_streamVideoSize;
    bool m_fullRange = false;
    // The adjust filter state is still to be given to the video output libvlc made
    // for the current format.
    bool m_adjustPending = false;
    // Times a picture was held back for want of the video size, since the format was set.
    int m_sizeRetries = 0;
    bool m_closing = false;

    /// A few samples of a picture's planes, to tell a redraw from a new picture.
    static quint64 sampleKey(const QmlMediaI420Frame& frame);

    QMutex m_listenerMutex;
    std::function<void(bool)> m_displayListener;
    quint64 m_lastSampleKey = 0;
};
