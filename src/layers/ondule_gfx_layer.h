// The undulating layer ("OnduleGFXLayer"): the texture on a 64 x 64 grid that waves, swirls or rolls.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"
#include "layers/layer_grid.h"

// Declares an envelope layer whose rising, falling and stable phases share one draw routine, which
// reaches the current effect through a member function pointer.
class CTexture;

class COnduleGfxLayer : public CEnvelopeLayer {
public:
    explicit COnduleGfxLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawGrid(); }
    void DrawFalling() override { DrawGrid(); }
    void DrawStable() override { DrawGrid(); }

private:
    using EffectFunction = void (COnduleGfxLayer::*)(float tau, uint32_t color);
    // Must run after each change of m_effect, since drawing follows the stored pointer and not the
    // number.
    void SelectEffect();
    void DrawGrid();
    void EffectRipple(float tau, uint32_t color);
    void EffectTwist(float tau, uint32_t color);
    void EffectRoll(float tau, uint32_t color);
    void EffectTube(float tau, uint32_t color);

    int32_t m_effect = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_intensity = 1.0f;

    // Null when the number matches no effect; the device states are then still set and restored,
    // but no grid is drawn.
    EffectFunction m_draw = nullptr;
    CTexture* m_texture = nullptr;
    CLayerGrid m_grid;
};
