// The focus layer ("FocalGFX"): a pull from a blurred picture to a sharp one and back.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

// Keeps two pictures and one shared quad, and sends all three envelope phases to the same
// DrawFocus, so the intensity alone decides how much of each picture shows.
class CTexture;

class CFocalGFX : public CEnvelopeLayer {
public:
    explicit CFocalGFX(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawFocus(); }
    void DrawFalling() override { DrawFocus(); }
    void DrawStable() override { DrawFocus(); }

    CTexture* GetBlurredTexture() const { return m_blurred; }
    CTexture* GetSharpTexture() const { return m_sharp; }

private:
    void DrawFocus();
    void DrawWithAlpha(CTexture* texture, int alpha);

    std::string m_blurryMap;
    std::string m_alphaMap;
    std::string m_origMap;
    float m_xScale = 1.0f, m_yScale = 1.0f;

    // Both are null before Init and again after Release, so the getters can return null.
    CTexture* m_blurred = nullptr;
    CTexture* m_sharp = nullptr;
    Quad m_quad{};
};
