// The flash layer ("Flash"): the whole screen brightened additively, following the envelope.
#include "layers/flash.h"

#include <cstdio>

#include "render/effect_drawing.h"
#include "render/texture.h"

CFlash::CFlash(CRenderDevice* device) : CEnvelopeLayer(device) {
    // A default name does not clear auto delete: an unnamed flash still goes once it has faded.
    SetDefaultName("Flash Layer");
    // The double quad's texture coordinates on a screen-filling quad.
    m_quad = DoubleQuad();
    for (RenderVertex& vertex : m_quad) {
        vertex.x *= 0.5f;
        vertex.y *= 0.5f;
    }
}

void CFlash::Init() {
    CEnvelopeLayer::Init();
    m_texture = MakeLayerTexture(m_device, "white.NoDither.jpg", std::string());
}

void CFlash::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

void CFlash::DrawFlash() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    SetStageColorTextureDiffuse(device);
    device->SetAlphaOp(0, kAlphaOpSelectArg1);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->EnableLighting(true);
    device->EnableAlphaBlend(true);
    device->EnableZBuffer(false);
    device->EnableFog(false);
    SetBlend(device, BlendPreset::Additive);
    device->SetTexture(0, m_texture);
    SetGreyMaterial(device, GetIntensity());
    device->Draw(kTriangleStrip, m_quad.data(), 4);
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
    device->PopMatrices();
}
