// The ring layer ("CerclesLayer"): rings growing from a point and fading out.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

// Declares a layer that draws its rings the same way while rising, stable or falling, leaving the
// fade to the envelope's intensity.
class CTexture;

class CCerclesLayer : public CEnvelopeLayer {
public:
    explicit CCerclesLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawRings(); }
    void DrawFalling() override { DrawRings(); }
    void DrawStable() override { DrawRings(); }

private:
    void DrawRings();

    int32_t m_nbCercles = 1;
    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_speed = 1.0f;
    float m_ecart = 0.5f;
    float m_length = 1.0f;
    float m_during = 2.0f;

    CTexture* m_texture = nullptr;
    Quad m_quad{};
    // The bounded form of NBCercles, set in Init; the draw loop uses this one.
    int m_ringCount = 0;
    // Local time of the last cycle restart, subtracted from every ring's progress.
    float m_restart = 0.0f;
};
