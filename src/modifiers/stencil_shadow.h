// A stencil shadow volume cast by one mesh from one light, darkening what it covers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/mdl_modifier.h"
#include "modifiers/silhouette_edges.h"
#include "render/device_types.h"

class CLight;
class CMeshe;

class CStencilShadow : public CMDLModifier {
public:
    // The volume's vertex array: six vertices per silhouette edge.
    static constexpr int kVolumeVertices = 32768;
    static constexpr int kMaxEdges = kVolumeVertices / 6;

    CStencilShadow(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Render(const FrameContext& frame) override;

    // Vertices of the last volume built.
    int GetVolumeVertexCount() const { return m_volumeCount; }

private:
    void BuildVolume();

    std::string m_lightName;
    std::string m_objectName;
    CMeshe* m_meshe = nullptr;
    CLight* m_light = nullptr;
    CSilhouetteEdges m_silhouette;
    std::vector<RenderVertex> m_volume;
    int m_volumeCount = 0;
    bool m_overflowWarned = false;
    std::array<RenderVertex, 4> m_shadeQuad{};
};
