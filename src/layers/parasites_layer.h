// The interference layer ("ParasitesLayer"): a quad shaken, swollen or scrolled by random interference.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

// Sends the rising, falling and stable draws to the one DrawParasites, so the envelope phase does
// not select a different drawing. The texture pointer starts null and the quad starts zeroed;
// GetTexture hands out the raw pointer, so callers must allow for null.
class CTexture;

class CParasitesLayer : public CEnvelopeLayer {
public:
    explicit CParasitesLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawParasites(); }
    void DrawFalling() override { DrawParasites(); }
    void DrawStable() override { DrawParasites(); }

    CTexture* GetTexture() const { return m_texture; }

private:
    void DrawParasites();

    int32_t m_alphaType = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    int32_t m_effect = 0;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_effectIntensity = 1.0f;
    float m_intensityFactor = 1.0f;

    CTexture* m_texture = nullptr;
    Quad m_quad{};
};
