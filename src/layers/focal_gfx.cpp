// The focus layer ("FocalGFX"): a pull from a blurred picture to a sharp one and back.
#include "layers/focal_gfx.h"

#include <cmath>

#include "base/math/constants.h"
#include "render/texture.h"

CFocalGFX::CFocalGFX(CRenderDevice* device) : CEnvelopeLayer(device) {
    DeclareAccessor(this, 0, "BlurryMap", &m_blurryMap);
    DeclareAccessor(this, 1, "AlphaMap", &m_alphaMap);
    DeclareAccessor(this, 2, "OrigMap", &m_origMap);
    DeclareAccessor(this, 3, "XScale", &m_xScale);
    DeclareAccessor(this, 4, "YScale", &m_yScale);
}

void CFocalGFX::Init() {
    CEnvelopeLayer::Init();
    m_blurred = MakeLayerTexture(m_device, m_blurryMap, m_alphaMap);
    // A white alpha map keeps the sharp picture opaque whatever its file holds.
    m_sharp = MakeLayerTexture(m_device, m_origMap, "white.jpg");
    m_quad = InsetQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
}

void CFocalGFX::Release() {
    if (m_blurred) m_device->ReleaseTextureDeferred(m_blurred);
    if (m_sharp) m_device->ReleaseTextureDeferred(m_sharp);
    m_blurred = m_sharp = nullptr;
}

void CFocalGFX::DrawWithAlpha(CTexture* texture, int alpha) {
    Quad work = m_quad;
    for (RenderVertex& vertex : work) vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
    m_device->SetTexture(0, texture);
    m_device->Draw(kTriangleStrip, work.data(), 4);
}

void CFocalGFX::DrawFocus() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, 0);
    float i = GetIntensity();
    // The blurred picture swells and fades out as the sharp one comes in from i = 0.3.
    if (i <= 0.99f) DrawWithAlpha(m_blurred, AlphaByte(std::sin(i * kPi * 1.0101010101f) * 255.0f));
    if (i >= 0.3f) DrawWithAlpha(m_sharp, AlphaByte((i - 0.3f) * 364.28572f));
    StandardRestore(device);
}
