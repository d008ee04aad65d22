#pragma once

#include <QSGMaterialShader>

/// Samples the three planes and converts YUV to RGB (ITU-R BT.601, limited or full
/// range, as the picture's samples are).
class QSGVlcVideoFrameMaterialShader : public QSGMaterialShader
{
public:
    void updateState(const RenderState& state, QSGMaterial* newMaterial,
                     QSGMaterial* oldMaterial) override;
    char const* const* attributeNames() const override;

protected:
    void initialize() override;
    const char* vertexShader() const override;
    const char* fragmentShader() const override;

private:
    int m_matrixId = -1;
    int m_rgbMatrixId = -1;
    int m_opacityId = -1;
    int m_yPlaneTexId = -1;
    int m_uPlaneTexId = -1;
    int m_vPlaneTexId = -1;
};
