// FocalDepth: what lies beyond Middle drawn into a small texture and laid over the screen; the scene
// player then draws only what lies nearer, sharp, over it.
#include "modifiers/focal_depth.h"

#include <algorithm>

#include "base/error.h"
#include "render/device.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {

// The background is drawn a little ahead of the scene's own frame.
constexpr float kFrameLead = 70.0f;

}  // namespace

CFocalDepth::CFocalDepth(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindInt("TextureSize", &m_textureSize);
    BindInt("Middle", &m_middle);
}

void CFocalDepth::Init() {
    InitBase();
    if (m_textureSize <= 0) ThrowUserError("%s\r\nTextureSize %d is not a texture size", Describe().c_str(), m_textureSize);
    m_targetSize = std::min(static_cast<int>(m_textureSize), std::max(1, m_device->GetMaxTextureSize()));
    m_target = MakeRenderTarget(m_device, m_targetSize);
    m_quad = UnitQuad();
}

void CFocalDepth::Release() {
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    m_target = nullptr;
}

void CFocalDepth::PreRender(const FrameContext& frame) {
    m_nearPlane = m_device->GetNearPlane();
    m_farPlane = m_device->GetFarPlane();
    m_planesSaved = true;
    const float middle = static_cast<float>(m_middle);
    m_device->SetNearPlane(middle);
    m_scene->nearPlaneTest = false;
    m_device->SetRenderTarget(m_target);
    m_device->Clear(0);
    m_scene->Draw(LocalSceneFrame() + kFrameLead);
    m_device->SetRenderTarget(nullptr);

    // The scene player set these for its own draw; the background quad needs them off for a moment.
    const DeviceState before = m_device->GetState();
    m_device->PushMatrices();
    m_device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(false);
    m_device->SetCullMode(kCullNone);
    m_device->SetTexture(0, m_target);
    m_device->Draw(kTriangleStrip, m_quad.data(), 4);
    m_device->PopMatrices();
    m_device->EnableZBuffer(before.zBuffer);
    m_device->SetCullMode(before.cull);

    m_scene->nearPlaneTest = true;
    m_scene->farPlaneTest = false;
    m_device->SetNearPlane(m_nearPlane);
    m_device->SetFarPlane(middle);
}

void CFocalDepth::Render(const FrameContext& frame) {
    if (!m_planesSaved) return;
    m_device->SetNearPlane(m_nearPlane);
    m_device->SetFarPlane(m_farPlane);
}
