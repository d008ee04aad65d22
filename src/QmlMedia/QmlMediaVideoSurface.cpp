/*
 * Pictures arrive by two paths: presentFrame() stores one and asks for a repaint, while
 * takeLatestPicture() fetches a newer one from the source's video output as the window
 * synchronizes. updatePaintNode() turns the stored picture into a scene-graph node, placed by the
 * rectangles from fillRects(). m_frameChanged records that the node still lacks the stored
 * picture, and m_node is set only while an OpenGL node exists that can be updated in place.
 */
#include "QmlMediaVideoSurface.h"

#include "QmlMediaI420Frame.h"
#include "QmlMediaSurfacePlayerProxy.h"
#include "QmlMediaVideoOutput.h"
#include "SGVlcVideoNode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

QmlMediaVideoSurface::QmlMediaVideoSurface(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would never call updatePaintNode().
    setFlag(ItemHasContents, true);
    // Made with a parent in a window, the item is told of no scene change.
    watchWindow(window());
}

QmlMediaVideoSurface::~QmlMediaVideoSurface()
{
    // Cut before the members go, because both connections are direct and run in the thread that
    // emits the signal.
    disconnect(m_syncConnection);
    disconnect(m_invalidatedConnection);
    // Unregisters the item, so that the video output keeps no pointer to it.
    setSource(nullptr);
}

void QmlMediaVideoSurface::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void QmlMediaVideoSurface::watchWindow(QQuickWindow* window)
{
    // The item may have left another window, whose signals must no longer reach it and whose scene
    // graph owned the node. With a null window it stays unconnected until the next scene change.
    disconnect(m_syncConnection);
    disconnect(m_invalidatedConnection);
    m_node = nullptr;
    if (!window)
        return;
    // Direct, so that the slot runs on the render thread during the synchronization itself; a
    // queued call would come after the frame had been prepared.
    m_syncConnection = connect(window, &QQuickWindow::beforeSynchronizing, this,
                               &QmlMediaVideoSurface::takeLatestPicture, Qt::DirectConnection);
    // The scene graph deletes its nodes when it is invalidated, so the pointer must not outlive
    // that.
    m_invalidatedConnection = connect(window, &QQuickWindow::sceneGraphInvalidated, this,
                                      [this] { m_node = nullptr; }, Qt::DirectConnection);
}

void QmlMediaVideoSurface::releaseResources()
{
    // Only forgotten, not deleted: the node belongs to the scene graph.
    m_node = nullptr;
    QQuickItem::releaseResources();
}

void QmlMediaVideoSurface::takeLatestPicture()
{
    // Only an item with its node in place; the main thread is blocked meanwhile.
    if (!m_node || !m_takeUp || !m_source || !m_source->videoOutput())
        return;
    const QSharedPointer<const QmlMediaI420Frame> latest = m_source->videoOutput()->latestPicture();
    // Compared by pointer, so a picture already stored is not uploaded a second time.
    if (!latest || latest == m_frame || !latest->isValid())
        return;
    m_frame = latest;
    // The node gets the picture right here, so updatePaintNode() need not set it again and a later
    // presentFrame() with the same picture returns early.
    m_frameChanged = false;
    m_node->setFrame(m_frame);
    placeOn(m_node);
}

// Needs a stored picture: m_frame is dereferenced without a check.
void QmlMediaVideoSurface::placeOn(SGVlcVideoNode* node)
{
    QRectF target;
    QRectF source;
    fillRects(m_fillMode, size(), m_frame->aspectRatio(), m_frame->sourceRect(), &target, &source);
    node->setRect(target, source);
}

void QmlMediaVideoSurface::setFillMode(FillMode mode)
{
    if (mode == m_fillMode)
        return;
    m_fillMode = mode;
    emit fillModeChanged(mode);
    update();
}

QmlMediaSurfacePlayerProxy* QmlMediaVideoSurface::source() const
{
    return m_source.data();
}

void QmlMediaVideoSurface::setSource(QmlMediaSurfacePlayerProxy* source)
{
    if (source == m_source.data())
        return;
    // The old output is left before the new one is joined, so the item is registered with one
    // output at a time.
    if (m_source && m_source->videoOutput())
        m_source->videoOutput()->unregisterVideoSurface(this);
    m_source = source;
    if (m_source && m_source->videoOutput())
        m_source->videoOutput()->registerVideoSurface(this);
    emit sourceChanged();
}

void QmlMediaVideoSurface::presentFrame(const QSharedPointer<const QmlMediaI420Frame>& frame)
{
    // Taken up already while the window synchronized.
    if (frame && frame == m_frame && !m_frameChanged)
        return;
    // A null picture also stops the take-up at synchronization, until a real one is presented.
    m_takeUp = bool(frame);
    m_frame = frame;
    m_frameChanged = true;
    update();
}

void QmlMediaVideoSurface::clearFrame()
{
    m_takeUp = false;
    m_frame.reset();
    m_frameChanged = true;
    update();
}

void QmlMediaVideoSurface::fillRects(FillMode mode, const QSizeF& itemSize, qreal aspectRatio,
                                     const QRectF& shownSource, QRectF* target, QRectF* source)
{
    const qreal w = itemSize.width();
    const qreal h = itemSize.height();
    *target = QRectF(0, 0, w, h);
    *source = shownSource;
    // Empty items and unknown aspects leave here, before the divisions below, with the whole item
    // as target and the full source.
    if (mode == Stretch || w <= 0 || h <= 0 || aspectRatio <= 0)
        return;

    const qreal a = aspectRatio;
    const qreal c = w / h;
    // The side that would overflow is shrunk and the result centred: a picture of aspect 2 in a
    // 400 x 400 item gets height 200 and the target (0, 100, 400, 200).
    if (mode == PreserveAspectFit) {
        qreal targetWidth = w;
        qreal targetHeight = h;
        if (a > c)
            targetHeight = w / a;
        else if (a < c)
            targetWidth = a * h;
        *target = QRectF((w - targetWidth) * 0.5, (h - targetHeight) * 0.5, targetWidth, targetHeight);
        return;
    }

    // PreserveAspectCrop: the whole item, showing the middle of the picture.
    if (a > c) {
        // x is the share cut from each side: with a = 2 and c = 1 it is 0.25, so the middle half
        // of the width is shown.
        const qreal x = (1 - c / a) * 0.5;
        *source = QRectF(shownSource.x() + x * shownSource.width(), shownSource.y(),
                         (1 - 2 * x) * shownSource.width(), shownSource.height());
    } else if (a < c) {
        // The same for top and bottom: a = 1 and c = 2 give y = 0.25.
        const qreal y = (1 - a / c) * 0.5;
        *source = QRectF(shownSource.x(), shownSource.y() + y * shownSource.height(),
                         shownSource.width(), (1 - 2 * y) * shownSource.height());
    }
}

QSGNode* QmlMediaVideoSurface::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    Q_UNUSED(data)
    m_node = nullptr;
    // The returned node replaces the old one, so the old one has to be deleted here before
    // returning null.
    if (!m_frame || !m_frame->isValid() || !window()) {
        delete oldNode;
        return nullptr;
    }

    QRectF target;
    QRectF source;
    fillRects(m_fillMode, size(), m_frame->aspectRatio(), m_frame->sourceRect(), &target, &source);

    QSGRendererInterface* renderer = window()->rendererInterface();
    const bool openGL = renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL;
    if (openGL) {
        // Null on the first call and also when the old node is of another type.
        auto* node = dynamic_cast<SGVlcVideoNode*>(oldNode);
        if (!node) {
            delete oldNode;
            node = new SGVlcVideoNode;
            // A new node holds no picture yet, so it needs the stored one even if that was shown
            // before.
            m_frameChanged = true;
        }
        if (m_frameChanged) {
            node->setFrame(m_frame);
            m_frameChanged = false;
        }
        node->setRect(target, source);
        m_node = node;
        return node;
    }

    // The custom material needs OpenGL; other backends draw an image node, made anew
    // for every picture so that it owns exactly one texture.
    auto* node = dynamic_cast<QSGImageNode*>(oldNode);
    if (!node || m_frameChanged) {
        delete oldNode;
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(m_frame->toImage()));
        // The texture is then freed together with its node.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_frameChanged = false;
    }
    // An image node takes its source in pixels, whereas fillRects() works in fractions: x = 0.25
    // of a picture 640 wide becomes 160.
    const QSizeF pixels(m_frame->width(), m_frame->height());
    node->setRect(target);
    node->setSourceRect(QRectF(source.x() * pixels.width(), source.y() * pixels.height(),
                               source.width() * pixels.width(), source.height() * pixels.height()));
    return node;
}
