// The ray layer ("RayLayer"): a burst of ten spinning, flickering rays that always add light.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

// Holds one spin and one length per ray, filled in Init and only read while drawing, and sends
// every envelope phase to DrawRays. The number of rays is fixed at compile time.
class CTexture;

class CRayLayer : public CEnvelopeLayer {
public:
    explicit CRayLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawRays(); }
    void DrawFalling() override { DrawRays(); }
    void DrawStable() override { DrawRays(); }

    static constexpr int kRayCount = 10;

    CTexture* GetTexture() const { return m_texture; }

private:
    struct Ray {
        float spin;
        // A factor on the quad's size in both directions; DrawRays gives it ten times the weight
        // along x.
        float length;
    };

    void DrawRays();

    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_intensityEffect = 1.0f;
    int32_t m_alphaType = 0;
    int32_t m_effect = 0;

    CTexture* m_texture = nullptr;
    Quad m_quad{};
    std::array<Ray, kRayCount> m_rays{};
};
