// The plasma layer ("PlasmaUVLayer"): a 64 x 64 grid with swirling texture coordinates and plasma transparency.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"
#include "layers/layer_grid.h"

// Gives all three envelope phases the same drawing, DrawPlasma, and holds the grid it reshapes
// each frame. The grid is a plain member, so it exists before Init and after Release, but has
// geometry to draw only between them.
class CTexture;

class CPlasmaUVLayer : public CEnvelopeLayer {
public:
    explicit CPlasmaUVLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawPlasma(); }
    void DrawFalling() override { DrawPlasma(); }
    void DrawStable() override { DrawPlasma(); }

private:
    void DrawPlasma();

    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    float m_intensity = 1.0f;

    CTexture* m_texture = nullptr;
    CLayerGrid m_grid;
};
