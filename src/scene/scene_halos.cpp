// Light halos drawn over a scene frame: glows that keep their size on screen and fade in and out
// as their light comes into view or goes behind something.
#include <array>
#include <cmath>

#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

namespace {

// Fades below this count as gone.
constexpr float kFadeFloor = 1e-6f;

struct HaloCorner {
    float x, y, u, v;
};
constexpr std::array<HaloCorner, 4> kHaloQuad = {{{0.1f, 0.1f, 1, 0}, {0.1f, -0.1f, 1, 1}, {-0.1f, 0.1f, 0, 0}, {-0.1f, -0.1f, 0, 1}}};

}  // namespace

void CScene::DrawHalos(float time) {
    CRenderDevice* device = m_device;
    if (haloLights.empty() || !device) return;
    device->SetAlphaOp(0, kAlphaOpSelectArg1);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->EnableLighting(false);
    SetBlend(device, BlendPreset::Additive);
    device->SetCullMode(kCullNone);
    bool fog = device->IsFogOn();
    const DeviceState saved = device->GetState();
    FogMode fogMode = static_cast<FogMode>(saved.fogMode);
    // Halos sit far beyond their lamps' surroundings: the fog thins out for them.
    if (fog) device->SetFog(fogMode, saved.fogStart * 2.0f, saved.fogEnd * 2.0f, saved.fogDensity * 0.5f);
    Matrix16 identity = Identity();
    device->SetWorldMatrix(identity.data());

    const float now = m_showTime;
    Vector3 camera = m_cameraPosition;
    Vector3 aim = Vector3::FromArray(device->GetCameraTarget());
    Matrix16 viewRotation = device->GetCachedView();
    SetTranslation(viewRotation, {});
    Matrix16 facing;
    if (!Inverse(viewRotation, &facing)) facing = Identity();

    for (CLight* light : haloLights) {
        Vector3 p = light->HasPositionKeys() ? light->GetPosition(time) : light->position;
        float point[3];
        p.ToArray(point);
        bool visible = device->IsPointVisible(point);
        if (visible != light->visibleLastFrame) {
            light->fadeStartValue = light->fade;
            light->fadeStartTime = now;
            light->visibleLastFrame = visible;
        }
        if (!visible && light->fade <= kFadeFloor) continue;
        float change = (now - light->fadeStartTime) * light->fadeSpeed;
        light->fade = std::fmin(1.0f, light->fadeStartValue + (visible ? change : -change));
        if (light->fade < kFadeFloor) light->fade = 0.0f;

        float strength = light->haloStrength;
        float scale = Distance(camera, p) * 0.01f * strength;
        // A slow turn as the camera goes round the light; a halo without strength has no size to turn.
        float angle = strength != 0.0f ? Dot(camera - p, camera - aim) * 0.00001f / strength : 0.0f;
        Matrix16 place = Multiply(Multiply(Scaling(scale, scale, scale), RotationZ(angle)), facing);
        SetTranslation(place, p);
        uint32_t grey = static_cast<uint32_t>(light->fade * 255.0f) & 0xFF;
        uint32_t color = grey << 16 | grey << 8 | grey;
        RenderVertex quad[4];
        for (size_t i = 0; i < kHaloQuad.size(); ++i) {
            Vector3 corner = TransformPoint(place, {kHaloQuad[i].x, kHaloQuad[i].y, 0.0f});
            quad[i] = RenderVertex{corner.x, corner.y, corner.z, 0, 0, 0, color, kHaloQuad[i].u, kHaloQuad[i].v, 0, 0};
        }
        device->SetAlphaOp(0, kAlphaOpSelectArg1);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetColorOp(0, kColorOpModulate);
        device->SetColorArg1(0, kColorArgTexture);
        device->SetColorArg2(0, kColorArgDiffuse);
        device->EnableAlphaBlend(true);
        device->EnableZWrite(false);
        device->SetTexture(0, light->haloTexture);
        device->Draw(kTriangleStrip, quad, 4);
    }
    if (fog) device->SetFog(fogMode, saved.fogStart, saved.fogEnd, saved.fogDensity);
    device->EnableAlphaBlend(false);
    device->EnableZWrite(true);
    device->SetCullMode(kCullClockwise);
}
