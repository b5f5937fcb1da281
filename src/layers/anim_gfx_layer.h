// The flip-book layer ("AnimGFXLayer"): a list of pictures shown in turn on one quad.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"
#include "layers/start_end_placement.h"

// Declares a layer whose three phase draws share one routine, told only whether the layer is
// falling. That routine calls the effect held in m_draw, which works on the textures, the current
// index and the change history kept here.
class CTexture;

class CAnimGfxLayer : public CEnvelopeLayer {
public:
    explicit CAnimGfxLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawAnim(false); }
    void DrawFalling() override { DrawAnim(true); }
    void DrawStable() override { DrawAnim(false); }

    const std::vector<CTexture*>& GetTextures() const { return m_textures; }
    int GetCurrentImage() const { return m_current; }

private:
    using EffectFunction = void (CAnimGfxLayer::*)(bool falling);
    // One picture change: the local time it happened and the index of the picture that was left.
    struct Change {
        float time;
        int image;
    };

    bool SetEffect(const std::string& value);
    void DrawAnim(bool falling);
    // Moves to the next picture (or a random one) once SpeedAnim seconds have passed.
    bool AdvanceImage(bool randomly);
    void DrawImage(int image, int alpha, bool falling);
    void EffectCycle(bool falling);
    void EffectGhosts(bool falling);
    void EffectRandom(bool falling);

    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    StartEndPlacement m_placement;
    float m_speedAnim = 1.0f;
    float m_scintille = 0.0f;
    float m_vibration = 0.0f;
    int32_t m_animDuringFade = 0;
    int32_t m_fadeOutOff = 0;

    // Starts on the cycle effect to match m_effect 0, so a script that sets no Effect still has a
    // valid function to call.
    EffectFunction m_draw = &CAnimGfxLayer::EffectCycle;
    std::vector<CTexture*> m_textures;
    Quad m_quad{};
    int m_current = 0;
    float m_lastChange = 0.0f;
    // Newest first; a fifth change pushes out the oldest.
    std::array<Change, 4> m_history{};
};
