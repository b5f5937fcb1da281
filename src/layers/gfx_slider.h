// The wipe layer ("GFXSlider"): a bright front sweeping across a picture, column by column on a grid.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;
class CVertexBuffer;

class CGfxSlider : public CEnvelopeLayer {
public:
    explicit CGfxSlider(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawFading(); }
    void DrawFalling() override { DrawFading(); }
    void DrawStable() override;

    CTexture* GetBaseTexture() const { return m_base; }
    CTexture* GetSlideTexture() const { return m_slide; }

private:
    // How the reveal grid was last coloured, so it is rewritten only when that changes or during the slide.
    enum class RevealState { Unset, Before, Sliding, After };

    void Begin();
    void DrawFading();
    CVertexBuffer* MakeGrid();
    // The slide front in columns, or a negative value outside the slide.
    float SlideFront() const;
    // Band ahead of the front, tail fading behind it (down to `tailEnd` alpha).
    void ColourBand(CVertexBuffer* grid, float front);
    void ColourReveal(RevealState state, float front);
    void DrawGrid(CVertexBuffer* grid, CTexture* texture);

    std::string m_textureFile;
    std::string m_alphaTexture;
    std::string m_textureSlide;
    std::string m_textureSlideAlpha;
    float m_xOffset = 0.0f, m_yOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    int32_t m_width = 40, m_height = 40;
    int32_t m_slideLenght = 10;
    int32_t m_slideMaxSeg = 2;
    // Scripts always set these three; zero keeps an unset one harmless.
    float m_slideStart = 0.0f, m_slideEnd = 0.0f;
    int32_t m_effect = 0;
    float m_vibration = 0.0f;

    CTexture* m_base = nullptr;
    CTexture* m_slide = nullptr;
    CVertexBuffer* m_bandGrid = nullptr;
    CVertexBuffer* m_revealGrid = nullptr;
    RevealState m_revealState = RevealState::Unset;
    Quad m_quad{};
};
