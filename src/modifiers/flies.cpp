// Flies: textured sprites buzzing round a scene object along looping random paths.
#include "modifiers/flies.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/math/constants.h"
#include "base/math/interpolation.h"
#include "base/random.h"
#include "render/device.h"
#include "scene/scene.h"

namespace {

constexpr float kMaxStep = 0.8f;
// A path of 100 points therefore lasts 25 seconds.
constexpr float kPathPointsPerSecond = 4.0f;
// The walk keeps drawing until a step is short enough; half the draws are, so this bound is never
// reached in practice but keeps the loop finite.
constexpr int kMaxStepDraws = 1000;

float Symmetric() { return CRandom::Unit() * 2.0f - 1.0f; }

}  // namespace

CFlies::CFlies(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("ObjectName", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("XScaleDelta", &m_xScaleDelta);
    BindFloat("YScaleDelta", &m_yScaleDelta);
    BindInt("FliesCount", &m_fliesCount);
    BindFloat("RadiusMin", &m_radiusMin);
    BindFloat("RadiusMax", &m_radiusMax);
}

void CFlies::Init() {
    InitBase();
    m_object = FoundOrReport(m_scene ? m_scene->FindObject(m_objectName) : nullptr, "Cannot find objet", m_objectName);
    m_flies = BoundedCount("FliesCount", m_fliesCount, kMaxFlies);
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
    m_paths.assign(static_cast<size_t>(m_flies) * kPathPoints, PathPoint{});
    // Each fly owns a consecutive slice of the one vector: fly 2 has points 200 to 299.
    for (int fly = 0; fly < m_flies; ++fly) BuildPath(&m_paths[static_cast<size_t>(fly) * kPathPoints]);
}

// A random walk over the angles and the unit radius, each step at most kMaxStep long.
void CFlies::BuildPath(PathPoint* path) {
    float theta = Symmetric() * kPi * 0.5f;
    float phi = CRandom::Unit() * kTwoPi;
    float unitRadius = CRandom::Unit();
    for (int n = 0; n < kPathPoints; ++n) {
        if (n > 0) {
            float dTheta = 0, dPhi = 0, nextRadius = unitRadius;
            for (int draw = 0; draw < kMaxStepDraws; ++draw) {
                dTheta = Symmetric() * kMaxStep;
                dPhi = Symmetric() * kMaxStep;
                // Clamped before the step is measured, so the length test sees the radius change
                // that will really be made.
                nextRadius = std::clamp(unitRadius + Symmetric() * kMaxStep, 0.0f, 1.0f);
                float dRadius = nextRadius - unitRadius;
                // A draw of (0.6, 0.6, 0) is about 0.85 long and is rejected; (0.5, 0.5, 0) is
                // about 0.71 and is taken.
                if (std::sqrt(dTheta * dTheta + dPhi * dPhi + dRadius * dRadius) <= kMaxStep) break;
                // Undoes the rejected draw, so running out of draws leaves the walk where it
                // stands instead of taking an overlong step.
                dTheta = dPhi = 0.0f;
                nextRadius = unitRadius;
            }
            theta += dTheta;
            phi += dPhi;
            unitRadius = nextRadius;
        }
        // With radii 10 and 30, a unit radius of 0.25 becomes 15.
        path[n] = {theta, phi, m_radiusMin + unitRadius * (m_radiusMax - m_radiusMin)};
    }
}

// Depends only on the stored path and tau, so the same time gives the same place at any frame
// rate. At tau 3.3, t is 13.2: the fly is a fifth of the way from point 13 to point 14.
Vector3 CFlies::FlyOffset(int fly, float tau) const {
    const PathPoint* path = &m_paths[static_cast<size_t>(fly) * kPathPoints];
    float t = std::fmod(kPathPointsPerSecond * tau, static_cast<float>(kPathPoints));
    if (!(t >= 0.0f)) t = 0.0f;  // a time before the start (or not a number) holds the first point
    int i = std::min(static_cast<int>(t), kPathPoints - 1);
    float s = t - static_cast<float>(i);
    auto at = [path](int index) {
        // Neighbours beyond either end repeat the end point instead of wrapping round: in the last
        // segment, points 100 and 101 both read 99.
        const PathPoint& p = path[std::clamp(index, 0, kPathPoints - 1)];
        return Vector3(p.theta, p.phi, p.radius);
    };
    // Angles and radius are interpolated, not x, y and z, so the fly curves round the object
    // instead of cutting past it. The spline can swing a little outside the drawn radii.
    Vector3 p = CatmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), s);
    float theta = p.x, phi = p.y, radius = p.z;
    // Theta is the elevation towards z and phi the turn about it; both at 0 give (radius, 0, 0).
    return {radius * std::cos(theta) * std::cos(phi), radius * std::cos(theta) * std::sin(phi), radius * std::sin(theta)};
}

void CFlies::Render(const FrameContext& frame) {
    // Leaves before any device state is touched.
    if (m_flies == 0) return;
    CRenderDevice* device = m_device;
    // Remembered so that fog is turned on again only if it was on before.
    bool fog = device->IsFogOn();
    device->SetAlphaTest(true, 8);
    device->SetAlphaFunc(kCompareGreater);
    device->EnableAlphaBlend(true);
    // With this factor on both sides, a black background takes the sprite in full, while a white
    // one makes both factors zero and turns black where the sprite covers it.
    device->SetSrcBlend(kBlendInvDestColor);
    device->SetDestBlend(kBlendInvDestColor);
    SetStageColorTextureDiffuse(device);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    device->EnableZWrite(false);
    device->EnableFog(false);
    device->SetWorldMatrix(Identity().data());
    device->SetTexture(0, m_texture);

    const float tau = m_localTime;
    // Read at the current frame, so the swarm follows an animated object.
    const Vector3 centre = m_object->GetPosition(SceneFrameAt(tau));
    const Matrix16 facing = CameraFacing(device);
    for (int fly = 0; fly < m_flies; ++fly) {
        // A fresh copy for each fly, because scaling and facing change the vertices in place.
        Quad quad = m_quad;
        ScaleQuad(quad, m_xScale, m_yScale, 0.0f, 0.0f);
        // Puts the corners in world space, which is why the world matrix above is the identity.
        FaceCamera(quad, facing, centre + FlyOffset(fly, tau));
        device->Draw(kTriangleStrip, quad.data(), 4);
    }

    device->SetAlphaTest(false, 8);
    device->EnableAlphaBlend(false);
    device->SetAlphaOp(0, kAlphaOpDisable);
    device->EnableZWrite(true);
    if (fog) device->EnableFog(true);
}

void CFlies::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}
