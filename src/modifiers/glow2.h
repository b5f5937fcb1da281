// Glow2: a mesh's halo from its own picture in a render target, or sparkles dancing on its vertices.
#pragma once

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"
#include "render/device_types.h"

class CMeshe;
class CTexture;
class CVertexBuffer;

class CGlow2 : public CMDLModifier {
public:
    static constexpr int kTargetSize = 256;
    // Four vertices a sparkle in 16-bit indices.
    static constexpr int kMaxSparkles = 65536 / 4;

    CGlow2(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    int GetEffect() const { return m_effect; }
    int GetSparkleCount() const { return static_cast<int>(m_sparkleSources.size()); }

private:
    using DrawFunction = void (CGlow2::*)();
    bool SelectEffect();
    void DrawHalo();
    void DrawSparkles();
    void CreateSparkleBuffer();

    std::string m_objectName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    float m_maxIntensity = 255.0f;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    int32_t m_renderType = 0;

    DrawFunction m_draw = &CGlow2::DrawHalo;
    int m_drawnEffect = 0;
    CMeshe* m_meshe = nullptr;
    CTexture* m_texture = nullptr;
    CTexture* m_target = nullptr;
    CVertexBuffer* m_sparkles = nullptr;
    std::vector<Vector3> m_sparkleSources;  // every third vertex of the mesh
};
