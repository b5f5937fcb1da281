// CameraFade: the screen darkened by the fade's weight, then the target camera's picture added over
// it, so the own view weighs a^2 and the target's 1 - a.
#include "modifiers/camera_fade.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "render/device.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {

constexpr int kTargetSize = 512;
constexpr int kSmallTargetSize = 256;

}  // namespace

CCameraFade::CCameraFade(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("TargetCamera", &m_targetCamera);
}

void CCameraFade::Init() {
    InitBase();
    const int size = m_device->GetMaxTextureSize() >= kTargetSize ? kTargetSize : kSmallTargetSize;
    m_target = MakeRenderTarget(m_device, size);
    if (m_lifeTime == -1.0f) ThrowUserError("CCameraFade : Must specify a LifeTime");
    if (m_targetCamera.empty()) ThrowUserError("CCameraFade : Must specify a target camera");
    m_overlay = MakeLayerTexture(m_device, "black.png", "white.png");
    m_quad = UnitQuad();
}

void CCameraFade::Release() {
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    m_target = nullptr;
    if (m_overlay) m_device->ReleaseTextureDeferred(m_overlay);
    m_overlay = nullptr;
}

void CCameraFade::PreRender(const FrameContext& frame) { m_secondPass = false; }

void CCameraFade::Overlay(CTexture* texture) {
    m_device->PushMatrices();
    m_device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(true);
    m_device->EnableZBuffer(false);
    m_device->SetCullMode(kCullNone);
    SetStageColorTextureDiffuse(m_device);
    m_device->SetAlphaOp(0, kAlphaOpSelectArg1);
    m_device->SetAlphaArg1(0, kAlphaArgDiffuse);
    m_device->SetSrcBlend(kBlendInvSrcAlpha);
    m_device->SetDestBlend(kBlendSrcAlpha);
    m_device->SetTexture(0, texture);
    m_device->Draw(kTriangleStrip, m_quad.data(), 4);
    m_device->PopMatrices();
}

void CCameraFade::Render(const FrameContext& frame) {
    m_device->SetRenderTarget(nullptr);
    // A life of 0 never shows; the weight is kept within a byte for any other.
    float remaining = m_lifeTime != 0.0f ? (m_lifeTime - m_localTime) / m_lifeTime : 0.0f;
    if (!std::isfinite(remaining)) remaining = 0.0f;
    const int weight = static_cast<int>(std::clamp(remaining, 0.0f, 1.0f) * 255.0f);
    for (RenderVertex& vertex : m_quad) vertex.diffuse = WithAlpha(0x00FFFFFF, weight);
    Overlay(m_overlay);

    m_device->SetRenderTarget(m_target);
    m_scene->SetCurrentCamera(m_targetCamera);
    // A repeated frame leaves the device's camera alone: the target camera is applied here, at the
    // frame the scene drew last, or the target picture would be the scene's own view again.
    m_scene->AnimateCamera(0.0f, m_scene->GetLastFrame());
    m_scene->Draw(kSameFrameAsLastTime);
    m_device->Clear(kClearDepthOnly);
    m_device->SetRenderTarget(nullptr);

    Overlay(m_target);
    m_device->SetAlphaOp(0, kAlphaOpDisable);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(true);
    m_secondPass = true;
}
