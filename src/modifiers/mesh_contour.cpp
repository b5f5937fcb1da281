// Mesh contour: silhouette edges from the camera, each a band one unit wide turned to the viewer.
#include "modifiers/mesh_contour.h"

#include "base/error.h"
#include "base/log.h"
#include "render/camera_facing.h"
#include "render/device.h"
#include "scene/scene.h"

namespace {
// Outlines a mesh as seen from the camera. Init finds the mesh and builds its edge data once; each
// Render collects the current silhouette edges, turns each into a band of two triangles in the
// mesh's own space, and draws them all in one call through the mesh's world matrix.
constexpr uint32_t kContourColor = 0xFFFFFFFF;
}  // namespace

CMeshContour::CMeshContour(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
}

void CMeshContour::Init() {
    InitBase();
    m_meshe = FoundOrReport(m_scene->FindMeshe(m_objectName), "Cannot find object", m_objectName);
    m_silhouette.Build(*m_meshe);
    RenderVertex white{};
    white.diffuse = kContourColor;
    m_vertices.assign(kContourVertices, white);
}

void CMeshContour::Render(const FrameContext& /*frame*/) {
    float frame = m_scene->GetLastFrame();
    const Vector3 camera = Vector3::FromArray(m_device->GetCameraPosition());
    // The mesh's vertices are local to it: the eye is taken into the same space.
    Matrix16 toLocal;
    // A world matrix without an inverse leaves only the offset from the mesh's position, with no
    // rotation or scale undone.
    Vector3 eye = Inverse(m_meshe->world, &toLocal) ? TransformPoint(toLocal, camera) : camera - m_meshe->GetPosition(frame);
    const std::vector<CSilhouetteEdges::Edge>& edges = m_silhouette.Collect(*m_meshe, camera - m_meshe->GetPosition(frame));
    size_t used = edges.size();
    if (used > static_cast<size_t>(kMaxEdges)) {
        if (!m_overflowWarned) {
            LogPrint("Warning : %s : the contour of [%s] has %d edges, only %d fit in its vertex array",
                     Describe().c_str(), m_objectName.c_str(), static_cast<int>(used), kMaxEdges);
            // The warning comes once per modifier, not on each frame; the surplus edges are simply
            // left out.
            m_overflowWarned = true;
        }
        used = kMaxEdges;
    }
    const std::vector<RenderVertex>& source = m_meshe->sourceVertices;
    for (size_t i = 0; i < used; ++i) {
        const RenderVertex& a = source[edges[i][0]];
        const RenderVertex& b = source[edges[i][1]];
        // Six vertices an edge: edge 2 fills entries 12 to 17.
        SegmentBand({a.x, a.y, a.z}, {b.x, b.y, b.z}, eye, 1.0f, kContourColor, &m_vertices[i * 6]);
    }
    if (used == 0) return;
    CRenderDevice* device = m_device;
    device->SetWorldMatrix(m_meshe->world.data());
    device->EnableAlphaBlend(false);
    device->SetTexture(0, nullptr);
    // Without the depth test the contour also shows through whatever stands in front of the mesh.
    device->EnableZBuffer(false);
    device->EnableZWrite(false);
    device->Draw(kTriangleList, m_vertices.data(), static_cast<int>(used) * 6);
    device->EnableZBuffer(true);
    device->EnableZWrite(true);
}
