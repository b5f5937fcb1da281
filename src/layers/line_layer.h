// The bar layer ("LineLayer"): a row or a stack of bars pulsing with random phases.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

// Declares a layer that draws the same bars in all three envelope stages, with the fade coming
// from the intensity alone. The fields filled by parameters come first, then what Init makes from
// them and Release gives back.
class CTexture;

class CLineLayer : public CEnvelopeLayer {
public:
    explicit CLineLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawLines(); }
    void DrawFalling() override { DrawLines(); }
    void DrawStable() override { DrawLines(); }

    CTexture* GetTexture() const { return m_texture; }

private:
    void DrawLines();
    void DrawStacked();
    void DrawRow();
    void DrawBar(const Quad& bar, float alpha);

    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_xOffsetDelta = 0.0f, m_yOffsetDelta = 0.0f;  // accepted; no effect
    float m_xScaleDelta = 0.0f, m_yScaleDelta = 0.0f;    // accepted; no effect
    int32_t m_nbLines = 32;
    float m_tracking = 0.1f;
    // Zero draws the row, any other value the stack.
    int32_t m_sens = 0;
    // Scales the alpha of the stack only; the row has a fixed peak of 204.
    float m_intensityMax = 1.0f;

    CTexture* m_texture = nullptr;
    Quad m_quad{};
    // Random values from 0 to 1, drawn once in Init.
    std::vector<float> m_phases;
};
