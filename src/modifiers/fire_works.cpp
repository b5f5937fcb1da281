// FireWorks: sparks thrown along a ring of directions under gravity, fading over their lifetimes.
#include "modifiers/fire_works.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/error.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "modifiers/mesh_modifier_helpers.h"
#include "render/camera_facing.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {
const Vector3 kGravity(0.0f, -7.0f, 0.0f);
// Each quad is 40 units wide and high.
constexpr float kSparkHalfSize = 20.0f;
}  // namespace

CFireWorks::CFireWorks(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindString("Texture", &m_textureName);
    BindInt("Type", &m_type);
    BindInt("Strength", &m_strength);
    BindFloat("RecycleTime", &m_recycleTime);
    BindFloat("RecycleDelta", &m_recycleDelta);
    BindFloat("ParticleLifeTime", &m_particleLifeTime);
}

// With a recycle time of 5 and a delta of 1 the interval falls between 4 and 6.
float CFireWorks::DrawInterval() const { return m_recycleTime + m_recycleDelta * (2.0f * CRandom::Unit() - 1.0f); }

void CFireWorks::Init() {
    InitBase();
    m_texture = MakeTexture(m_device, m_textureName, "");
    m_light = FoundOrReport(m_scene->FindLight(m_objectName), "FireWorks: Unable to find", m_objectName);
    // So far in the past that the first Render bursts at once, whatever interval was drawn.
    m_launchTime = std::numeric_limits<float>::lowest();
    m_interval = DrawInterval();
    // Sized once for a full shell, so Render can write by index without growing it.
    m_vertices.assign(kSparks * 6, RenderVertex{});
}

void CFireWorks::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

// Overwrites the whole shell, so sparks still alive from the last burst vanish. With the defaults
// a spark may live up to 5 while the next burst can come after 4.
void CFireWorks::Burst(float t) {
    m_interval = DrawInterval();
    m_launchTime = t;
    // Copied into each spark, so a moving light does not drag along sparks already in flight.
    const Vector3 origin = LightPositionAt(m_light, SceneFrameAt(t));
    for (int i = 1; i <= 10; ++i) {
        for (int k = 1; k <= 10; ++k) {
            Spark& spark = m_sparks[static_cast<size_t>((i - 1) * 10 + k - 1)];
            spark.origin = origin;
            spark.position = origin;
            spark.birth = t;
            spark.lifetime = 1.0f + CRandom::Unit() * m_particleLifeTime;
            spark.alpha = 1.0f;
            // Ten planes 18 degrees apart, from -0.9 pi at i = 1 to 0 at i = 10.
            float alpha = (0.1f * static_cast<float>(i) - 1.0f) * kPi;
            // The random full turn outweighs the even steps of k, so sparks scatter freely within
            // their plane.
            float beta = kTwoPi * CRandom::Unit() + (0.1f * static_cast<float>(k) - 1.0f) * kPi - kPi / 2.0f;
            float speed = 50.0f + 25.0f * CRandom::Unit();
            // The angles give a unit vector, so the length of direction is the launch speed, 50 to
            // 75.
            spark.direction = Vector3(std::cos(beta) * std::cos(alpha), std::cos(beta) * std::sin(alpha), std::sin(beta)) * speed;
        }
    }
}

void CFireWorks::Render(const FrameContext& frame) {
    const float t = m_localTime;
    for (Spark& spark : m_sparks) {
        // Flight runs at four times local time, but the fade does not. At age 0.5 f is 2: a speed
        // of 60 carries the spark 120 units and gravity pulls it down 14.
        float f = 4.0f * (t - spark.birth);
        spark.position = spark.origin + spark.direction * f + kGravity * (0.5f * f * f);
        spark.alpha = spark.lifetime > 0.0f ? std::max(0.0f, 1.0f - (t - spark.birth) / spark.lifetime) : 0.0f;
    }
    // Comes after the move, because Burst sets position and alpha itself and the new sparks are
    // drawn in this same frame.
    if (m_launchTime + m_interval < t) Burst(t);

    const Matrix16 facing = CameraFacing(m_device);
    int count = 0;
    for (const Spark& spark : m_sparks) {
        // Skipped sparks do not advance count, so live ones stay packed at the front of m_vertices
        // for a single draw.
        if (spark.birth + spark.lifetime < t) continue;
        uint32_t level = static_cast<uint32_t>(std::clamp(spark.alpha, 0.0f, 1.0f) * 255.0f);
        uint32_t color = 0xFF000000u | (level << 16) | (level << 8) | level;
        Quad quad{};
        const float corners[4][4] = {{kSparkHalfSize, -kSparkHalfSize, 1, 1}, {kSparkHalfSize, kSparkHalfSize, 1, 0},
                                     {-kSparkHalfSize, -kSparkHalfSize, 0, 1}, {-kSparkHalfSize, kSparkHalfSize, 0, 0}};
        for (size_t c = 0; c < 4; ++c) {
            quad[c].x = corners[c][0];
            quad[c].y = corners[c][1];
            quad[c].u0 = corners[c][2];
            quad[c].v0 = corners[c][3];
            quad[c].diffuse = color;
        }
        FaceCamera(quad, facing, spark.position);
        static constexpr int kStripAsList[6] = {0, 1, 2, 2, 1, 3};
        for (int n = 0; n < 6; ++n) m_vertices[static_cast<size_t>(count * 6 + n)] = quad[static_cast<size_t>(kStripAsList[n])];
        ++count;
    }
    // Returns before any device state is changed.
    if (count == 0) return;

    CRenderDevice* device = m_device;
    const Matrix16 identity = Identity();
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Additive);
    device->EnableZBuffer(true);
    // Glowing sparks are still hidden by nearer meshes but do not hide one another.
    device->EnableZWrite(false);
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgTexture);
    device->SetColorArg2(0, kColorArgDiffuse2);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    device->SetWorldMatrix(identity.data());
    device->SetTexture(0, m_texture);
    device->Draw(kTriangleList, m_vertices.data(), count * 6);
    device->EnableZWrite(true);
    device->EnableAlphaBlend(false);
}
