// The zoom layer ("InfiniteZoom"): an endless zoom through a list of nested pictures.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;

class CInfiniteZoom : public CEnvelopeLayer {
public:
    explicit CInfiniteZoom(CRenderDevice* device);

    void Init() override;
    void Release() override;
    // The zoom starts when the rise ends; the fall shows the last picture.
    void DrawRising() override;
    void DrawFalling() override;
    void DrawStable() override { DrawZoom(); }

    const std::vector<CTexture*>& GetTextures() const { return m_textures; }

private:
    using EffectFunction = void (CInfiniteZoom::*)();

    bool SetEffect(const std::string& value);
    void DrawZoom();
    void EffectExponential();
    void EffectCubic();
    void ScaleImages(float factor);
    // The first of the images on screen: moves on once image n has grown past the view, and keeps
    // `window` images in the list (fewer when the list is shorter).
    int CurrentImage(int window);
    void DrawImage(int index);

    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xOffsetStart = 0.0f, m_yOffsetStart = 0.0f;  // accepted; no effect
    float m_xOffsetEnd = 0.0f, m_yOffsetEnd = 0.0f;      // accepted; no effect
    float m_xScaleStart = 0.0f, m_yScaleStart = 0.0f;    // accepted; no effect
    float m_xScaleEnd = 0.0f, m_yScaleEnd = 0.0f;        // accepted; no effect
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_speedAnim = 1.0f;
    float m_rotate = 0.0f;
    float m_scintille = 0.0f;
    float m_vibration = 0.0f;

    EffectFunction m_draw = &CInfiniteZoom::EffectExponential;
    std::vector<CTexture*> m_textures;
    std::vector<Quad> m_restQuads;
    std::vector<Quad> m_workQuads;
    float m_zoomStart = 0.0f;
    int m_current = 0;
};
