/*
 * Keeps a picture's three planes in OpenGL textures for the scene graph. setFrame() only stores a
 * reference; the upload waits for bindPlanes(), which the shader calls with the context current.
 * That call takes the stored picture, so each one is uploaded once, and later calls merely bind
 * the textures again. Texture names are created on the first bind and deleted in the destructor.
 */
#include "QSGVlcVideoFrameMaterial.h"

#include "QSGVlcVideoFrameMaterialShader.h"
#include "QmlMediaI420Frame.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

const GLenum textureUnits[3] = {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2};

} // namespace

QSGVlcVideoFrameMaterial::QSGVlcVideoFrameMaterial()
{
    // The planes carry no alpha, so the picture can be drawn as opaque.
    setFlag(Blending, false);
}

QSGVlcVideoFrameMaterial::~QSGVlcVideoFrameMaterial()
{
    if (!m_textures[0] && !m_textures[1] && !m_textures[2])
        return;
    // Without a current context the textures went with their context already.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glDeleteTextures(3, m_textures);
}

QSGMaterialType* QSGVlcVideoFrameMaterial::type() const
{
    // Its address identifies the type: every instance must return the same one, and compare()
    // relies on that for its cast.
    static QSGMaterialType materialType;
    return &materialType;
}

QSGMaterialShader* QSGVlcVideoFrameMaterial::createShader() const
{
    return new QSGVlcVideoFrameMaterialShader;
}

int QSGVlcVideoFrameMaterial::compare(const QSGMaterial* other) const
{
    const auto* material = static_cast<const QSGVlcVideoFrameMaterial*>(other);
    for (int i = 0; i < 3; ++i) {
        if (m_textures[i] != material->m_textures[i])
            return int(m_textures[i]) - int(material->m_textures[i]);
    }
    // Before the first upload every material has texture names 0; two of them must
    // still differ, or the renderer would draw both with one material's planes.
    if (m_textures[0] == 0 && material != this)
        return this < material ? -1 : 1;
    return 0;
}

void QSGVlcVideoFrameMaterial::setFrame(const QSharedPointer<const QmlMediaI420Frame>& frame)
{
    m_frame = frame;
}

void QSGVlcVideoFrameMaterial::bindPlanes()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions* gl = context->functions();
    if (!m_textures[0] && !m_textures[1] && !m_textures[2])
        gl->glGenTextures(3, m_textures);

    // Held here while uploading: the picture cannot go back to libvlc meanwhile.
    QSharedPointer<const QmlMediaI420Frame> frame;
    // Empties m_frame, so the next call without a new picture skips the upload, and the last
    // reference held here ends with this call.
    frame.swap(m_frame);
    if (frame && frame->isValid()) {
        const int w = frame->width();
        const int h = frame->height();
        m_fullRange = frame->isFullRange();
        // Rows are the planes' pitches: the width rounded up to 4 bytes.
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Chroma has half the size both ways: 722 x 480 gives 361 x 240, whose 361-byte rows are
        // read 364 bytes apart, as laid out. Luma goes last because the scene graph expects unit 0
        // to be active afterwards.
        bindPlane(gl, 1, frame->plane(1), w / 2, h / 2);
        bindPlane(gl, 2, frame->plane(2), w / 2, h / 2);
        bindPlane(gl, 0, frame->plane(0), w, h);
        return;
    }
    for (int plane : {1, 2, 0}) {
        gl->glActiveTexture(textureUnits[plane]);
        gl->glBindTexture(GL_TEXTURE_2D, m_textures[plane]);
    }
}

void QSGVlcVideoFrameMaterial::bindPlane(QOpenGLFunctions* gl, int plane, const uchar* pixels,
                                         int width, int height)
{
    gl->glActiveTexture(textureUnits[plane]);
    gl->glBindTexture(GL_TEXTURE_2D, m_textures[plane]);
    const QSize size(width, height);
    // An unchanged size refills the existing storage. The sizes start out invalid, so the first
    // upload always allocates below.
    if (m_textureSizes[plane] == size) {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE,
                            GL_UNSIGNED_BYTE, pixels);
        return;
    }
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Clamping keeps the linear filter from mixing in the opposite edge.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_textureSizes[plane] = size;
}
