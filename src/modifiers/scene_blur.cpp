// SceneBlur: the scene drawn again into a small texture and blended over the screen, clear at the
// centre and at BorderAlpha at the corners.
#include "modifiers/scene_blur.h"

#include <algorithm>
#include <cmath>

#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {

// A level past 1 would spill into the next channel of the packed colour.
uint32_t ChannelByte(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

RenderVertex FanVertex(float x, float y, uint32_t color) {
    RenderVertex vertex{};
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = color;
    vertex.u0 = x + 0.5f;
    vertex.v0 = 0.5f - y;
    return vertex;
}

}  // namespace

CSceneBlur::CSceneBlur(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindVector("BorderColor", m_borderColor);
    BindFloat("BorderAlpha", &m_borderAlpha);
    BindInt("TextureSize", &m_textureSize);
}

void CSceneBlur::Init() {
    InitBase();
    m_targetSize = std::clamp(static_cast<int>(m_textureSize), kMinTextureSize,
                              std::max(kMinTextureSize, m_device->GetMaxTextureSize()));
    m_target = MakeRenderTarget(m_device, m_targetSize);
    const uint32_t border = ChannelByte(m_borderAlpha) << 24 | ChannelByte(m_borderColor[0]) << 16 |
                            ChannelByte(m_borderColor[1]) << 8 | ChannelByte(m_borderColor[2]);
    m_fan = {FanVertex(0.0f, 0.0f, 0x00FFFFFF),   FanVertex(-0.5f, -0.5f, border), FanVertex(0.5f, -0.5f, border),
             FanVertex(0.5f, 0.5f, border),       FanVertex(-0.5f, 0.5f, border),  FanVertex(-0.5f, -0.5f, border)};
}

void CSceneBlur::Release() {
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    m_target = nullptr;
}

void CSceneBlur::Render(const FrameContext& frame) {
    m_device->SetRenderTarget(m_target);
    m_device->Clear(0);
    m_scene->Draw(LocalSceneFrame());
    m_device->Clear(kClearDepthOnly);
    m_device->SetRenderTarget(nullptr);

    m_device->PushMatrices();
    m_device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    m_device->EnableLighting(false);
    m_device->EnableZBuffer(false);
    m_device->SetCullMode(kCullNone);
    m_device->EnableAlphaBlend(true);
    SetBlend(m_device, BlendPreset::Alpha);
    // The fan's own alpha is the blur's weight: clear in the middle, BorderAlpha at the corners.
    SetStageColorTextureDiffuse(m_device);
    m_device->SetAlphaOp(0, kAlphaOpSelectArg1);
    m_device->SetAlphaArg1(0, kAlphaArgDiffuse);
    m_device->SetTexture(0, m_target);
    m_device->Draw(kTriangleFan, m_fan.data(), static_cast<int>(m_fan.size()));
    m_device->SetAlphaOp(0, kAlphaOpDisable);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(true);
    m_device->PopMatrices();
}
