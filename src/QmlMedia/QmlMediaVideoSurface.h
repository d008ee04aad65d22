#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>

class QmlMediaI420Frame;
class QmlMediaSurfacePlayerProxy;
class QQuickWindow;
class SGVlcVideoNode;

/// QML VlcVideoSurface: draws the pictures of one player.
///
/// With an OpenGL scene graph the planes are uploaded as textures and converted in a
/// shader; any other backend gets the picture converted on the CPU.
class QmlMediaVideoSurface : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(QmlMediaSurfacePlayerProxy* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    enum FillMode {
        Stretch = 0,
        PreserveAspectFit = 1,
        PreserveAspectCrop = 2
    };
    Q_ENUM(FillMode)

    explicit QmlMediaVideoSurface(QQuickItem* parent = nullptr);
    ~QmlMediaVideoSurface() override;

    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    /// Null when none, or once the source object is gone.
    QmlMediaSurfacePlayerProxy* source() const;
    void setSource(QmlMediaSurfacePlayerProxy* source);

    /// The picture shown; null when none.
    QSharedPointer<const QmlMediaI420Frame> currentFrame() const { return m_frame; }

    /// Where a picture of the given aspect is drawn inside an item of the given size
    /// (target, in item coordinates) and which part of the shown source rectangle
    /// (texture coordinates) is drawn there.
    static void fillRects(FillMode mode, const QSizeF& itemSize, qreal aspectRatio,
                          const QRectF& shownSource, QRectF* target, QRectF* source);

    Q_INVOKABLE void clearFrame();

signals:
    void fillModeChanged(QmlMediaVideoSurface::FillMode mode);
    void sourceChanged();

public slots:
    /// Shows this picture from the next frame on; virtual so that a subclass can watch
    /// the pictures arriving.
    virtual void presentFrame(const QSharedPointer<const QmlMediaI420Frame>& frame);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

private:
    /// Render thread, while the window synchronizes: takes up a picture libvlc has
    /// displayed since, also when the main thread has not handed it over yet (it is
    /// blocked while the window waits for the frame being drawn).
    void takeLatestPicture();
    void watchWindow(QQuickWindow* window);
    void placeOn(SGVlcVideoNode* node);

    FillMode m_fillMode = PreserveAspectFit;
    QPointer<QmlMediaSurfacePlayerProxy> m_source;
    QSharedPointer<const QmlMediaI420Frame> m_frame;
    bool m_frameChanged = false;
    // The node of the OpenGL scene graph drawing the pictures; render thread, or the
    // main thread while the render thread does not synchronize.
    SGVlcVideoNode* m_node = nullptr;
    // Pictures are taken up at the window's synchronization: not after a clear until
    // the next picture is handed over.
    bool m_takeUp = false;
    QMetaObject::Connection m_syncConnection;
    QMetaObject::Connection m_invalidatedConnection;
};
