// The ray layer ("RayLayer"): a burst of ten spinning, flickering rays that always add light.
#include "layers/ray_layer.h"

#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "base/random.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

// Draws a set of textured quads that turn about one centre, stretch and flicker, and adds their
// light to the picture. Init fixes a random spin and length for each ray; DrawRays derives
// everything else from the layer's time, apart from a small random flicker drawn each frame. The
// rays share one template quad, which is copied before it is deformed, so the drawing leaves no
// trace in it.
CRayLayer::CRayLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Ray Layer");
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("IntensityEffect", &m_intensityEffect);
    BindInt("AlphaType", &m_alphaType);
    BindInt("Effect", &m_effect);
}

void CRayLayer::Init() {
    CEnvelopeLayer::Init();
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
    for (Ray& ray : m_rays) {
        // Runs from -2.5 to just under 2.5, so rays turn both ways at different speeds: a
        // remainder of 750 gives 1.25.
        ray.spin = (static_cast<float>(CRandom::Short() % 1000) / 1000.0f - 0.5f) * 5.0f;
        // Lies between 0.2 and just under 0.7; a remainder of 500 gives 0.45. The minimum keeps a
        // ray from shrinking to nothing.
        ray.length = static_cast<float>(CRandom::Short() % 1000) / 1000.0f * 0.5f + 0.2f;
    }
    // Reported here rather than in DrawRays, which would repeat it every frame. Effect 1 is
    // accepted without a message, though only 0 draws.
    if (m_effect != 0 && m_effect != 1) {
        LogPrint("Warning : %s has no Effect %d, it draws nothing", Describe().c_str(), m_effect);
    }
}

void CRayLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

void CRayLayer::DrawRays() {
    // Leaves before PushMatrices, so there is no device state to restore.
    if (m_effect != 0) return;
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetWorldMatrix(Identity().data());
    ApplyLayerCamera(device, 0.0f, 0.0f, -10.0f, 0.7853982f, 1.0f, 50.0f);
    SetStageColorTextureDiffuse(device);
    if (m_alphaType == 1) {
        device->EnableLighting(true);
    } else {
        device->EnableLighting(false);
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgDiffuse);
    }
    device->EnableAlphaBlend(true);
    device->EnableZBuffer(false);
    // Set for both alpha types: AlphaType only decides whether the brightness comes from the
    // material or from the vertices.
    SetBlend(device, BlendPreset::Additive);
    device->EnableFog(false);
    device->EnableZWrite(false);
    device->SetCullMode(kCullNone);
    device->SetTexture(0, m_texture);

    // The inverse of the view's rotation turns each ray to face the camera.
    Matrix16 billboard = Transpose(device->GetCachedView());
    // Transposing moves the view's translation into elements 3, 7 and 11. Both places are cleared
    // so that only the rotation is left, whose transpose is its inverse.
    SetTranslation(billboard, {0.0f, 0.0f, 0.0f});
    billboard[3] = billboard[7] = billboard[11] = 0.0f;

    float tau = m_localTime;
    float i = GetIntensity();
    float e = m_intensityEffect;
    for (int k = 0; k < kRayCount; ++k) {
        const Ray& ray = m_rays[k];
        float phase = static_cast<float>(k) + tau;
        Matrix16 turn = Multiply(RotationZ(ray.spin * tau), billboard);
        // A slow pulse of up to 0.4 plus a flicker of up to 0.08, scaled by the envelope. The
        // index in the phase sets neighbouring rays one radian apart, so they do not pulse
        // together.
        float brightness = (0.08f * static_cast<float>(CRandom::Short() % 1000) / 1000.0f + 0.4f * std::fabs(std::sin(phase))) * i;
        uint32_t color;
        if (m_alphaType == 1) {
            SetGreyMaterial(device, brightness);
            color = WithAlpha(0, AlphaByte(i * 255.0f));
        } else {
            uint32_t byte = static_cast<uint32_t>(AlphaByte(brightness * 255.0f));
            // Repeats the byte in all four channels: 0x40 becomes 0x40404040.
            color = byte * 0x01010101u;
        }
        Quad work = m_quad;
        for (RenderVertex& vertex : work) {
            // With a length of 0.5 and an IntensityEffect of 1 the x factor swings between 4 and
            // 6, but the y factor between -0.5 and 1.5. The quad thus flips over at times, and
            // stays visible because culling is off.
            Vector3 p = {vertex.x * (10.0f * ray.length * e + std::sin(phase)) * e,
                         vertex.y * (ray.length + std::cos(phase)) * e, vertex.z};
            p = TransformDirection(turn, p);
            // Added after the turn, so the offset moves the centre of the burst instead of
            // circling with the rays.
            vertex.x = p.x + m_xOffset;
            vertex.y = p.y + m_yOffset;
            vertex.z = p.z;
            vertex.diffuse = color;
        }
        device->Draw(kTriangleStrip, work.data(), 4);
    }
    StandardRestore(device);
}
