// The interference layer ("ParasitesLayer"): a quad shaken, swollen or scrolled by random interference.
#include "layers/parasites_layer.h"

#include <cmath>
#include <cstdio>

#include "base/math/constants.h"
#include "base/random.h"
#include "render/texture.h"

// Draws a single textured quad disturbed by new random values each frame. Init loads the texture
// and stores the quad already scaled and placed; DrawParasites derives alpha, a world matrix and
// small offsets from the envelope and the effect strength, then applies them to a copy. An effect
// number other than 0, 1 or 2 leaves the quad in place and only its brightness flickers.
CParasitesLayer::CParasitesLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Parasites Layer");
    DeclareAccessor(this, 0, "AlphaType", &m_alphaType);
    DeclareAccessor(this, 1, "AlphaTexture", &m_alphaTexture);
    DeclareAccessor(this, 2, "Texture", &m_textureFile);
    DeclareAccessor(this, 3, "Effect", &m_effect);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("EffectIntensity", &m_effectIntensity);
    BindFloat("Intensity", &m_intensityFactor);
}

void CParasitesLayer::Init() {
    CEnvelopeLayer::Init();
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = UnitQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, m_xOffset, m_yOffset);
}

void CParasitesLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

void CParasitesLayer::DrawParasites() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    device->SetTexture(0, m_texture);

    float i = GetIntensity();
    float e = m_effectIntensity;
    // The strength sets how deep the flicker goes: at 0.5, a draw of 0.6 leaves 0.7 of full alpha,
    // or 178.5. At 0 the alpha is steady.
    int alpha = AlphaByte((1.0f - CRandom::Unit() * e) * i * m_intensityFactor * 255.0f);
    Matrix16 world = Identity();
    float dx = 0.0f, dy = 0.0f, scroll = 0.0f;
    if (m_effect == 0) {
        world = RotationZ(CRandom::Unit() * e * kTwoPi);
        dx = (static_cast<float>(CRandom::Short()) / 65536.0f - 0.4f) * e;
        dy = static_cast<float>(CRandom::Short()) / 65536.0f * e;
    } else if (m_effect == 1 || m_effect == 2) {
        // The swelling follows the envelope: half intensity at strength 1 gives a scale of 1.5.
        float swell = 1.0f + i * e;
        world = Scaling(swell, swell, 1.0f);
        float jitter = m_effect == 1 ? 0.2f : 0.1f;
        dx = (CRandom::Unit() - 0.5f) * e * jitter;
        dy = (CRandom::Unit() - 0.5f) * e * jitter;
        // One full picture height every 0.2 seconds.
        if (m_effect == 2) scroll = std::fmod(5.0f * m_localTime, 1.0f);
    }
    device->SetWorldMatrix(world.data());
    // For this type the flicker goes into the material's grey instead, so the alpha worked out
    // above is dropped.
    if (m_alphaType == 1) {
        SetGreyMaterial(device, CRandom::Unit() * i * e * m_intensityFactor);
        alpha = 0;
    }
    // Working on a copy keeps the shifts and the scroll from piling up in the stored quad.
    Quad work = m_quad;
    for (RenderVertex& vertex : work) {
        vertex.x += dx;
        vertex.y += dy;
        vertex.v0 += scroll;
        vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
    }
    device->Draw(kTriangleStrip, work.data(), 4);
    StandardRestore(device);
}
