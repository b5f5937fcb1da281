// Rays: additive light rays streaming out of a mesh's faces.
#include "modifiers/object_rays.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "modifiers/meshe_geometry.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

// Init picks evenly spaced faces of the mesh and keeps one edge of each as a ray base. Render then
// draws a quad from each base, stretched away from the mesh's local origin to a length that pulses
// with time, using additive blending. The bases are copied once, so later changes to the mesh's
// vertices do not move the rays; only the mesh's position is followed. Release hands back the
// texture that Init made.
CObjectRays::CObjectRays(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindVector("Color", m_color);
    BindFloat("RayPercentage", &m_rayPercentage);
    BindFloat("RaySize", &m_raySize);
    BindFloat("RaySizeDelta", &m_raySizeDelta);
    BindFloat("RaySpeed", &m_raySpeed);
}

void CObjectRays::Init() {
    InitBase();
    m_meshe = FoundOrReport(m_scene ? m_scene->FindMeshe(m_objectName) : nullptr, "Cannot find object", m_objectName);
    // The name has to carry the .UserRead mark, as the geometry is read back just below.
    if (m_meshe->GetName().find(".UserRead") == std::string::npos)
        ThrowUserError("Must specifiy the [.UserRead] for object [%s]", m_objectName.c_str());
    m_texture = MakeLayerTexture(m_device, m_textureFile, "");

    const std::vector<RenderVertex> vertices = ReadMesheVertices(m_meshe);
    const std::vector<Face> faces = ReadMesheFaces(m_meshe, vertices.size());
    const double count = static_cast<double>(faces.size());
    const double share = count * m_rayPercentage * 0.01;
    // No faces or no share leaves no ray; a share above every face still gives one per face.
    m_step = 0;
    // The step is truncated, so there can be more rays than asked for. With 200 faces, 50 percent
    // gives a share of 100, step 2 and 100 rays; 30 percent gives 60, 3.33 cut to step 3, and 67
    // rays. A share below one face is held to a step of 200, which leaves one ray.
    if (count > 0 && share > 0.0 && std::isfinite(share)) m_step = static_cast<int>(std::clamp(count / share, 1.0, count));
    m_rayBases.clear();
    for (size_t e = 0; m_step > 0 && e < faces.size(); e += static_cast<size_t>(m_step)) {
        const RenderVertex& a = vertices[faces[e][0]];
        const RenderVertex& b = vertices[faces[e][1]];
        m_rayBases.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, static_cast<float>(e)});
    }
}

void CObjectRays::Render(const FrameContext& frame) {
    if (m_rayBases.empty()) return;
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Additive);
    device->EnableZBuffer(true);
    device->EnableZWrite(false);
    device->SetCullMode(kCullNone);
    SetStageColorTextureDiffuse(device);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    // Translation alone: the mesh's rotation and scale are not applied to the rays.
    const Matrix16 world = Translation(m_meshe->GetPosition(SceneFrameAt(tau - m_startTime)));
    device->SetWorldMatrix(world.data());
    device->SetTexture(0, m_texture);
    const uint32_t color = static_cast<uint32_t>(AlphaByte(m_color[0]) * 65536 + AlphaByte(m_color[1]) * 256 +
                                                 AlphaByte(m_color[2]));

    RenderVertex quad[4] = {};
    for (const RayBase& ray : m_rayBases) {
        const float e = ray.face;
        // The face number shifts the phase, so rays pulse out of step with each other. The sine
        // keeps the length within m_raySizeDelta of m_raySize, 100 to 200 with the defaults.
        const float length = m_raySize + m_raySizeDelta * std::sin(std::cos(e + tau) + (0.25f * e + 4.0f * tau) * m_raySpeed);
        const Vector3 corners[4] = {ray.a, ray.b, ray.a + Normalize(ray.a) * length, ray.b + Normalize(ray.b) * length};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int c = 0; c < 4; ++c) {
            quad[c].x = corners[c].x;
            quad[c].y = corners[c].y;
            quad[c].z = corners[c].z;
            // The outer corners are black, so with additive blending the ray fades to nothing at
            // its far end.
            quad[c].diffuse = c < 2 ? color : 0u;
            quad[c].u0 = uv[c][0];
            quad[c].v0 = uv[c][1];
        }
        device->Draw(kTriangleStrip, quad, 4);
    }
    device->EnableZWrite(true);
}

void CObjectRays::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}
