// The star field ("StarField"): points or streaks flying towards and past the viewer.
#include "layers/star_field.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "render/texture.h"

namespace {

constexpr int kTrailCopies = 4;

float Unit1000() { return static_cast<float>(Random1000()) / 1000.0f; }

}  // namespace

CStarField::CStarField(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren)
    : CEnvelopeLayer(device, creationChildren) {
    DeclareAccessor(this, 0, "Effect", &m_effect);
    BindInt("Count", &m_count);
    BindFloat("Speed", &m_speed);
    BindFloat("SpeedDelta", &m_speedDelta);
    BindFloat("Length", &m_length);
    BindVector("Direction", m_direction);  // accepted; the stars always fly along z
    BindVector("Source", m_source);
    BindVector("PlaneScale", m_planeScale);
    BindFloat("Rotate", &m_rotate);
    BindFloat("Scintille", &m_scintille);  // accepted; no flicker
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindBool("Loop", &m_loop);
    BindString("File", &m_file);
    BindString("Object", &m_object);
    BindString("Object2", &m_object2);
    BindString("Object3", &m_object3);
    BindString("MDLFile", &m_mdlFile);
}

void CStarField::Init() {
    CEnvelopeLayer::Init();
    const int count = BoundedCount(*this, "Count", m_count);
    if (!m_textureFile.empty()) m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = InsetQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
    m_drawn = m_effect >= 0 && m_effect <= 1 ? m_effect : 0;
    if (m_effect == 2 || m_effect == 3)
        LogPrint("Warning : %s Effect %d flies scene meshes, which this build does not draw", Describe().c_str(), m_effect);
    m_stars.assign(static_cast<size_t>(count), Star{});
    for (Star& star : m_stars) {
        PlaceOnPlane(star);
        star.speed = m_speed + SpeedSpread(m_speedDelta);
        star.birth = 5.0f * Unit1000() - 5.0f;  // up to five seconds early, so the field starts full
    }
    m_points.assign(m_stars.size(), RenderVertex{});
}

void CStarField::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_stars.clear();
    m_points.clear();
}

void CStarField::PlaceOnPlane(Star& star) {
    star.position = {(Unit1000() - 0.5f) * m_planeScale[0], (Unit1000() - 0.5f) * m_planeScale[1], 0.0f};
}

// R mod (floor(range) + 1), over half the delta: a SpeedDelta of 0 adds nothing rather than 0 / 0.
float CStarField::SpeedSpread(float range) {
    const float half = m_speedDelta / 2.0f;
    const int draw = LayerRandom();
    if (half == 0.0f || !std::isfinite(half)) return 0.0f;
    // R is below 32768, so a larger modulus leaves it as it is.
    const double modulus = std::clamp(std::floor(static_cast<double>(range)), 0.0, 32767.0) + 1.0;
    return static_cast<float>(std::fmod(static_cast<double>(draw), modulus)) / half;
}

void CStarField::MoveStars(float tau) {
    for (Star& star : m_stars) {
        // Each frame adds the velocity times the age: the step grows as the star gets older.
        star.position.z += star.speed * (tau - star.birth);
        if (star.position.z > m_length) {
            PlaceOnPlane(star);
            star.speed = m_speed + SpeedSpread(m_speedDelta / 2.0f);
            star.birth = tau;
        }
    }
}

void CStarField::DrawPoints(float intensity) {
    m_device->SetTexture(0, nullptr);
    for (size_t k = 0; k < m_stars.size(); ++k) {
        const Star& star = m_stars[k];
        RenderVertex& point = m_points[k];
        point = RenderVertex{};
        point.x = star.position.x;
        point.y = star.position.y;
        point.z = star.position.z;
        const int g = AlphaByte(star.position.z / m_length * intensity * 255.0f);
        point.diffuse = static_cast<uint32_t>(g) * 0x010101u;
    }
    if (!m_points.empty()) m_device->Draw(kPointList, m_points.data(), static_cast<int>(m_points.size()));
}

void CStarField::DrawStreaks(float intensity) {
    m_device->SetCullMode(kCullNone);
    m_device->SetTexture(0, m_texture);
    for (const Star& star : m_stars) {
        const float brightness = star.position.z / m_length * intensity * 255.0f;
        for (int d = 0; d <= kTrailCopies; ++d) {
            // Four trail copies behind the star, dimmer the further back, then the star itself.
            const bool trail = d < kTrailCopies;
            const float back = trail ? (d + 1) * 0.01f * star.speed : 0.0f;
            const float level = trail ? (1.0f - d / 4.0f) * brightness : brightness;
            const uint32_t color = static_cast<uint32_t>(AlphaByte(level)) * 0x010101u;
            Quad copy = m_quad;
            for (RenderVertex& vertex : copy) {
                vertex.x += star.position.x;
                vertex.y += star.position.y;
                vertex.z += star.position.z - back;
                vertex.diffuse = color;
            }
            m_device->Draw(kTriangleStrip, copy.data(), 4);
        }
    }
}

void CStarField::DrawStars() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const float intensity = GetIntensity();
    if (m_effect >= 0 && m_effect <= 1) m_drawn = m_effect;
    if (m_effect == 2 || m_effect == 3) return;
    device->PushMatrices();
    const float age = tau - m_envelope.riseEnd;
    const float ease = 0.1f * m_lifeTime;
    const float angle = age < ease && ease > 0.0f ? age * age * m_rotate / ease : age * m_rotate;
    device->SetWorldMatrix(Multiply(Translation(m_source[0], m_source[1], m_source[2]), RotationZ(angle)).data());
    ApplyLayerCamera(device, 0.0f, 0.0f, 7.0f, m_drawn == 0 ? 1.2566371f : 1.4765486f, 0.01f, 70.0f);
    device->EnableAlphaBlend(true);
    device->SetSrcBlend(kBlendOne);
    device->SetDestBlend(kBlendOne);
    MoveStars(tau);
    if (m_drawn == 0) DrawPoints(intensity);
    else DrawStreaks(intensity);
    StandardRestore(device);
}
