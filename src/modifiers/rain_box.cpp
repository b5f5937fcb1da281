// RainBox: drops fall 3000 units a second from the top of the mesh's box and start again past its bottom.
#include "modifiers/rain_box.h"

#include "base/error.h"
#include "base/random.h"
#include "render/camera_facing.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {
constexpr float kFallSpeed = 3000.0f;
constexpr float kMaxLength = 300.0f;
constexpr uint32_t kDropColor = 0xFFFFFFFF;
}  // namespace

CRainBox::CRainBox(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindString("Texture", &m_textureName);
    BindString("AlphaTexture", &m_alphaTextureName);
    BindInt("RayCount", &m_dropCount);
    BindInt("Strength", &m_dropCount);
}

void CRainBox::Init() {
    InitBase();
    m_texture = MakeTexture(m_device, m_textureName, m_alphaTextureName.empty() ? m_textureName : m_alphaTextureName);
    m_meshe = m_scene->FindMeshe(m_objectName);
    if (!m_meshe) ThrowUserError("RainBox: Unable to find [%s] in [%s]", m_objectName.c_str(), m_scene->GetName().c_str());
    int count = BoundedCount("RayCount", m_dropCount);
    Vector3 position = m_meshe->GetPosition(0.0f);
    m_boxMin = position + m_meshe->boxMin;
    m_boxMax = position + m_meshe->boxMax;
    m_drops.assign(static_cast<size_t>(count), Drop{});
    m_vertices.assign(static_cast<size_t>(count) * 6, RenderVertex{});
    PlaceAll();
}

void CRainBox::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

void CRainBox::SetStartTime(float time) {
    CMDLModifier::SetStartTime(time);
    PlaceAll();
}

void CRainBox::PlaceAtTop(Drop& drop) const {
    drop.x = m_boxMin.x + CRandom::Unit() * (m_boxMax.x - m_boxMin.x);
    drop.z = m_boxMin.z + CRandom::Unit() * (m_boxMax.z - m_boxMin.z);
}

void CRainBox::PlaceAll() {
    for (Drop& drop : m_drops) {
        PlaceAtTop(drop);
        drop.start = 5.0f * CRandom::Unit();
        drop.length = kMaxLength * CRandom::Unit();
    }
}

void CRainBox::Render(const FrameContext& frame) {
    const float t = m_localTime;
    const float top = m_boxMax.y;
    const Vector3 eye = Vector3::FromArray(m_device->GetCameraPosition());
    RenderVertex* out = m_vertices.data();
    for (Drop& drop : m_drops) {
        float fallen = top - kFallSpeed * (t - drop.start);
        if (fallen < m_boxMin.y) {
            PlaceAtTop(drop);
            drop.start = t + 2.0f * CRandom::Unit();
            drop.length = kMaxLength * CRandom::Unit();
            fallen = top - kFallSpeed * (t - drop.start);
        }
        SegmentBand({drop.x, fallen, drop.z}, {drop.x, fallen - drop.length, drop.z}, eye, 1.0f, kDropColor, out);
        out += 6;
    }
    if (m_drops.empty()) return;

    CRenderDevice* device = m_device;
    const Matrix16 identity = Identity();
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Alpha);
    device->SetAlphaOp(0, kAlphaOpSelectArg1);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->EnableZBuffer(true);
    device->EnableZWrite(false);
    device->SetWorldMatrix(identity.data());
    device->SetTexture(0, m_texture);
    device->Draw(kTriangleList, m_vertices.data(), static_cast<int>(m_vertices.size()));
    device->SetAlphaOp(0, kAlphaOpDisable);
    device->EnableZWrite(true);
    device->EnableAlphaBlend(false);
}
