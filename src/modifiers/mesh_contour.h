// The outline of a mesh as seen from the camera, drawn as bands over its silhouette edges.
#pragma once

#include <string>
#include <vector>

#include "engine/mdl_modifier.h"
#include "modifiers/silhouette_edges.h"
#include "render/device_types.h"

class CMeshe;

class CMeshContour : public CMDLModifier {
public:
    static constexpr int kContourVertices = 32768;
    static constexpr int kMaxEdges = kContourVertices / 6;

    CMeshContour(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Render(const FrameContext& frame) override;

private:
    std::string m_objectName;
    CMeshe* m_meshe = nullptr;
    CSilhouetteEdges m_silhouette;
    std::vector<RenderVertex> m_vertices;
    bool m_overflowWarned = false;
};
