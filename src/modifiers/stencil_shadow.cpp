// Stencil shadow: the silhouette seen from the light pushed away into a volume, counted into the
// stencil buffer front minus back, and a black quad over every pixel left inside.
#include "modifiers/stencil_shadow.h"

#include "base/error.h"
#include "base/log.h"
#include "modifiers/mesh_modifier_helpers.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

namespace {
// Darkens the pixels that lie inside a volume stretched from a mesh's silhouette away from a
// light. Init looks up the mesh and light, numbers the mesh's edges and prepares the vertex
// arrays. Render then rebuilds the volume through BuildVolume, draws it twice with only the
// stencil written, and lays a screen quad where the count is left above zero. BuildVolume and
// Render share m_volume and m_volumeCount, and both need Init to have run.
constexpr float kVolumeLength = 10.0f;
}  // namespace

CStencilShadow::CStencilShadow(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Light", &m_lightName);
    BindString("Object", &m_objectName);
}

void CStencilShadow::Init() {
    InitBase();
    m_meshe = FoundOrReport(m_scene->FindMeshe(m_objectName), "Cannot find object", m_objectName);
    m_light = FoundOrReport(m_scene->FindLight(m_lightName), "Cannot find light", m_lightName);
    RenderVertex volumeVertex{};
    volumeVertex.diffuse = 0xFF00FF;
    // The full array is made once; BuildVolume then rewrites only x, y and z. The colour does not
    // reach the screen, as colour writes are off while the volume is drawn.
    m_volume.assign(kVolumeVertices, volumeVertex);
    m_silhouette.Build(*m_meshe);
    const float corners[4][2] = {{0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};
    for (size_t i = 0; i < m_shadeQuad.size(); ++i) {
        m_shadeQuad[i] = RenderVertex{};
        m_shadeQuad[i].x = corners[i][0];
        m_shadeQuad[i].y = corners[i][1];
        m_shadeQuad[i].diffuse = 0xFF000000;
    }
}

void CStencilShadow::BuildVolume() {
    float frame = m_scene->GetLastFrame();
    // Points from the mesh to the light and serves for the whole mesh, as if the light's rays were
    // parallel.
    Vector3 d = LightPositionAt(m_light, frame) - m_meshe->GetPosition(frame);
    const std::vector<CSilhouetteEdges::Edge>& edges = m_silhouette.Collect(*m_meshe, d);
    size_t used = edges.size();
    // 32768 / 6 gives room for 5461 edges, so a silhouette of 6000 loses its last 539.
    if (used > static_cast<size_t>(kMaxEdges)) {
        // The array holds so many edges; the rest of the shadow is left out rather than written past it.
        if (!m_overflowWarned) {
            LogPrint("Warning : %s : the silhouette of [%s] has %d edges, only %d fit in the shadow volume",
                     Describe().c_str(), m_objectName.c_str(), static_cast<int>(used), kMaxEdges);
            m_overflowWarned = true;
        }
        used = kMaxEdges;
    }
    // The direction is not normalised, so the volume's length grows with the distance: a light 5
    // units away pushes the far side 50 units.
    const Vector3 push = d * kVolumeLength;
    const std::vector<RenderVertex>& source = m_meshe->sourceVertices;
    RenderVertex* out = m_volume.data();
    for (size_t i = 0; i < used; ++i) {
        const RenderVertex& va = source[edges[i][0]];
        const RenderVertex& vb = source[edges[i][1]];
        Vector3 a(va.x, va.y, va.z), b(vb.x, vb.y, vb.z);
        Vector3 farA = a - push, farB = b - push;
        // Two triangles form the wall a, b, farB, farA with the same winding. This depends on
        // Collect keeping the direction of the face that listed the edge, since the culling in
        // Render tells front walls from back walls by it.
        const Vector3 corners[6] = {a, b, farA, b, farB, farA};
        for (const Vector3& corner : corners) {
            out->x = corner.x;
            out->y = corner.y;
            out->z = corner.z;
            ++out;
        }
    }
    // Vertices past this count may be left over from a larger earlier volume, so drawing has to
    // stop here.
    m_volumeCount = static_cast<int>(used) * 6;
}

void CStencilShadow::Render(const FrameContext& frame) {
    BuildVolume();
    CRenderDevice* device = m_device;

    device->SetWorldMatrix(m_meshe->world.data());
    device->EnableZBuffer(true);
    // Both passes must be tested against the scene's own depth, which the volume would otherwise
    // overwrite.
    device->EnableZWrite(false);
    device->EnableStencil(true);
    device->SetShadeMode(kShadeFlat);
    device->SetStencilFunc(kCompareAlways);
    device->SetStencilFail(kStencilKeep);
    device->SetStencilZFail(kStencilKeep);
    device->SetStencilRef(1);
    device->SetStencilMask(-1);
    device->SetStencilWriteMask(-1);
    device->SetColorWriteMask(false, false, false, false);
    // Walls that pass the depth test add 1 here and take 1 away in the second pass. A surface
    // between a front and a back wall keeps 1; one behind both ends at 1 - 1 = 0.
    device->SetCullMode(kCullClockwise);
    device->SetStencilPass(kStencilIncrement);
    if (m_volumeCount > 0) device->Draw(kTriangleList, m_volume.data(), m_volumeCount);
    device->SetCullMode(kCullCounterClockwise);
    device->SetStencilPass(kStencilDecrement);
    if (m_volumeCount > 0) device->Draw(kTriangleList, m_volume.data(), m_volumeCount);

    device->SetZFunc(kCompareLess);
    device->EnableZWrite(true);
    device->EnableAlphaBlend(false);
    device->SetShadeMode(kShadeGouraud);
    device->SetCullMode(kCullClockwise);
    device->SetColorWriteMask(true, true, true, true);
    device->EnableZBuffer(false);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Alpha);
    device->SetStencilRef(1);
    // The reference 1 is compared with the stored count, so the quad shows where the count is 1 or
    // more.
    device->SetStencilFunc(kCompareLessEqual);
    device->SetStencilPass(kStencilKeep);
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    device->SetTexture(0, nullptr);
    device->Draw(kTriangleStrip, m_shadeQuad.data(), static_cast<int>(m_shadeQuad.size()));
    device->PopMatrices();
    device->EnableZBuffer(true);
    device->EnableAlphaBlend(false);
    device->EnableStencil(false);
}
