/*
 * Draws the material's planes as RGB through one GLSL program. Once the program is linked,
 * initialize() looks up the uniform locations; updateState() then runs for each material drawn,
 * has it upload and bind its planes, and sets the conversion matrix to suit. The fragment shader
 * subtracts the offsets and multiplies by that matrix.
 */
#include "QSGVlcVideoFrameMaterialShader.h"

#include "QSGVlcVideoFrameMaterial.h"

#include <QMatrix4x4>
#include <QOpenGLShaderProgram>

void QSGVlcVideoFrameMaterialShader::updateState(const RenderState& state,
                                                 QSGMaterial* newMaterial,
                                                 QSGMaterial* oldMaterial)
{
    Q_UNUSED(oldMaterial)
    QOpenGLShaderProgram* shader = program();
    // Uniform values persist in the program, so opacity and matrix are sent only when the renderer
    // marks them as changed.
    if (state.isOpacityDirty())
        shader->setUniformValue(m_opacityId, GLfloat(state.opacity()));
    if (state.isMatrixDirty())
        shader->setUniformValue(m_matrixId, state.combinedMatrix());

    // The upload first: the matrix follows the range of the picture uploaded.
    auto* material = static_cast<QSGVlcVideoFrameMaterial*>(newMaterial);
    material->bindPlanes();

    // Applied to the row vector (Y - 1/16, U - 1/2, V - 1/2, 1); its columns give
    // R, G, B and A.
    static const QMatrix4x4 limitedRange(
        1.164f,  1.164f, 1.164f, 0.0f,
        0.0f,   -0.391f, 2.018f, 0.0f,
        1.596f, -0.813f, 0.0f,   0.0f,
        0.0f,    0.0f,   0.0f,   1.0f);
    // Full range (JPEG): Y is taken as it is, so the last row gives the 1/16 back.
    static const QMatrix4x4 fullRange(
        1.0f,     1.0f,       1.0f,     0.0f,
        0.0f,    -0.344136f,  1.772f,   0.0f,
        1.402f,  -0.714136f,  0.0f,     0.0f,
        0.0625f,  0.0625f,    0.0625f,  1.0f);
    // With limited range, white is Y = 235: 235/255 - 0.0625 = 0.859, and times 1.164 that is 1.0.
    shader->setUniformValue(m_rgbMatrixId, material->isFullRange() ? fullRange : limitedRange);
    // Samplers take unit numbers, not texture names; these must match the units used by
    // bindPlanes().
    shader->setUniformValue(m_yPlaneTexId, 0);
    shader->setUniformValue(m_uPlaneTexId, 1);
    shader->setUniformValue(m_vPlaneTexId, 2);
}

char const* const* QSGVlcVideoFrameMaterialShader::attributeNames() const
{
    // A name's position is its attribute location, so the order must match the node's geometry:
    // position first, then texture coordinate. The null ends the list.
    static const char* const names[] = {"a_vertex", "a_texCoord", nullptr};
    return names;
}

void QSGVlcVideoFrameMaterialShader::initialize()
{
    QOpenGLShaderProgram* shader = program();
    m_matrixId = shader->uniformLocation("matrix");
    m_rgbMatrixId = shader->uniformLocation("rgbMatrix");
    m_opacityId = shader->uniformLocation("opacity");
    m_yPlaneTexId = shader->uniformLocation("yPlaneTex");
    m_uPlaneTexId = shader->uniformLocation("uPlaneTex");
    m_vPlaneTexId = shader->uniformLocation("vPlaneTex");
}

const char* QSGVlcVideoFrameMaterialShader::vertexShader() const
{
    // The pieces join into a single line, so a "//" comment inside the GLSL would swallow the rest
    // of the shader.
    return "uniform highp mat4 matrix;"
           "attribute highp vec4 a_vertex;"
           "attribute highp vec2 a_texCoord;"
           "varying highp vec2 v_texCoord;"
           "void main() {"
           "    v_texCoord = a_texCoord;"
           "    gl_Position = matrix * a_vertex;"
           "}";
}

const char* QSGVlcVideoFrameMaterialShader::fragmentShader() const
{
    // The vector stands left of the matrix, so each column yields one channel; swapping them would
    // transpose the conversion. Opacity scales all four components because the scene graph blends
    // premultiplied colours.
    return "uniform mediump mat4 rgbMatrix;"
           "uniform lowp float opacity;"
           "uniform sampler2D yPlaneTex;"
           "uniform sampler2D uPlaneTex;"
           "uniform sampler2D vPlaneTex;"
           "varying highp vec2 v_texCoord;"
           "void main() {"
           "    mediump float y = texture2D( yPlaneTex, v_texCoord ).r;"
           "    mediump float u = texture2D( uPlaneTex, v_texCoord ).r;"
           "    mediump float v = texture2D( vPlaneTex, v_texCoord ).r;"
           "    gl_FragColor = vec4( y - .0625, u - .5, v - .5, 1. ) * rgbMatrix * opacity;"
           "}";
}
