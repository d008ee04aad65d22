#pragma once

#include <QSGMaterial>
#include <QSharedPointer>
#include <QSize>
#include <qopengl.h>

class QOpenGLFunctions;
class QmlMediaI420Frame;

/// Holds the Y, U and V planes of a picture as three single-channel textures.
class QSGVlcVideoFrameMaterial : public QSGMaterial
{
public:
    QSGVlcVideoFrameMaterial();
    ~QSGVlcVideoFrameMaterial() override;

    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;
    int compare(const QSGMaterial* other) const override;

    /// The picture to upload at the next bindPlanes().
    void setFrame(const QSharedPointer<const QmlMediaI420Frame>& frame);
    /// Render thread: uploads the waiting picture, if any, and binds the planes on
    /// texture units 1 (U), 2 (V) and 0 (Y), leaving unit 0 active.
    void bindPlanes();
    /// The uploaded picture's samples use the full range (see QmlMediaI420Frame).
    bool isFullRange() const { return m_fullRange; }

private:
    void bindPlane(QOpenGLFunctions* gl, int plane, const uchar* pixels, int width, int height);

    QSharedPointer<const QmlMediaI420Frame> m_frame;
    GLuint m_textures[3] = {0, 0, 0};
    QSize m_textureSizes[3];
    bool m_fullRange = false;
};
