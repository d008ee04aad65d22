/*
 * Draws a quad of four vertices from a geometry and a material; each setter changes one of them
 * and marks it dirty, which makes the renderer take up the change.
 */
#include "SGVlcVideoNode.h"

SGVlcVideoNode::SGVlcVideoNode()
    : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    // Both are members and no ownership flag is set, so the node does not delete them.
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

void SGVlcVideoNode::setFrame(const QSharedPointer<const QmlMediaI420Frame>& frame)
{
    m_material.setFrame(frame);
    markDirty(DirtyMaterial);
}

void SGVlcVideoNode::setRect(const QRectF& target, const QRectF& source)
{
    QSGGeometry::updateTexturedRectGeometry(&m_geometry, target, source);
    markDirty(DirtyGeometry);
}
