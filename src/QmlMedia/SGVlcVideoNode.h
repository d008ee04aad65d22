#pragma once

#include <QRectF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSharedPointer>

#include "QSGVlcVideoFrameMaterial.h"

class QmlMediaI420Frame;

/// A textured rectangle drawing one player's I420 pictures.
class SGVlcVideoNode : public QSGGeometryNode
{
public:
    SGVlcVideoNode();

    /// The picture to upload before the next draw.
    void setFrame(const QSharedPointer<const QmlMediaI420Frame>& frame);
    /// target in item coordinates, source in texture coordinates.
    void setRect(const QRectF& target, const QRectF& source);

private:
    QSGGeometry m_geometry;
    QSGVlcVideoFrameMaterial m_material;
};
