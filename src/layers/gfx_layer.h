// The graphic layer ("GFXLayer"): one textured quad, or a grid of triangles, moved by nine effects.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"
#include "layers/start_end_placement.h"

class CTexture;
class CVertexBuffer;

class CGfxLayer : public CEnvelopeLayer {
public:
    explicit CGfxLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawLayer(); }
    void DrawFalling() override { DrawLayer(); }
    void DrawStable() override { DrawLayer(); }

    // The effect 2 grid: 31 x 31 cells of two triangles.
    static constexpr int kGridVertexCount = 5766;
    static constexpr int kGridTriangleCount = 1922;

    CTexture* GetTexture() const { return m_texture; }
    bool CreatedDynamicTexture() const { return m_createdHere; }

private:
    using EffectFunction = void (CGfxLayer::*)();

    void SelectEffect();
    void DrawLayer();
    void Setup();
    void Restore();
    // Shatter, swing and orbit draw in the camera's perspective; the others in screen units.
    bool UsesCamera() const;

    void EffectPlain();
    void EffectFade();
    void EffectShatter();
    void EffectThrow();
    void EffectPastilles();
    void EffectSwing();
    void EffectVibrate();
    void EffectGlitch();
    void EffectOrbit();

    void BuildGrid();
    // Previous intensity above the current one: the layer is fading out.
    bool IsFalling() const { return m_previousIntensity > GetIntensity(); }
    // Writes the stored quad with the standard placement into m_work, scales replaced as given.
    void PlaceQuad(bool falling, float xScale, float yScale, float xOffset, float yOffset, float endOffsetFactor = 1.0f);
    // The flicker: the alpha byte for AlphaType 0 and 2, or a grey material (and alpha 0) for AlphaType 1.
    int Flicker();
    void SetColors(int alpha);
    void DrawWork();

    // Parameters.
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    StartEndPlacement m_placement;
    float m_scintille = 0.0f;
    float m_rotate = 0.0f;
    float m_intensityFactor = 1.0f;
    float m_quadCoefRise = 0.5f, m_quadCoefFall = 0.5f;
    bool m_bilinear = true;
    float m_vibration = 0.0f;
    float m_zRotate = 0.0f;
    float m_pastilleScaleX = 1.0f, m_pastilleScaleY = 1.0f;
    std::string m_dynaEffect;
    std::string m_dynaName;

    // State.
    CTexture* m_texture = nullptr;
    CVertexBuffer* m_vertexBuffer = nullptr;
    Quad m_quad{};
    Quad m_work{};
    float m_previousIntensity = 0.0f;
    EffectFunction m_draw = nullptr;
    bool m_createdHere = false;
    float m_glitchEnd = 0.0f;
    float m_lastHeight = 0.0f;
    bool m_gridBuilt = false;
    std::vector<RenderVertex> m_builtGrid;
    std::vector<std::array<float, 4>> m_builtCentres;
};
