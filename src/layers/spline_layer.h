// The trail layer ("SplineLayer"): fading trails of quads along random curves.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;

class CSplineLayer : public CEnvelopeLayer {
public:
    explicit CSplineLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawTrails(); }
    void DrawFalling() override { DrawTrails(); }
    void DrawStable() override { DrawTrails(); }

private:
    void DrawTrails();

    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    int32_t m_effect = 0;  // accepted; no effect
    int32_t m_alphaType = 0;
    float m_intensityFactor = 1.0f;
    int32_t m_nbSpline = 8;
    int32_t m_trailLenght = 64;
    float m_amplitudeX = 5.0f, m_amplitudeY = 5.0f, m_amplitudeZ = 5.0f;

    CTexture* m_texture = nullptr;
    Quad m_quad{};
    std::vector<std::array<float, 3>> m_curves;  // a, b, c of each curve
    int m_trailLength = 0;
};
