// The Mercure modifier ("Mercure"): the scene drawn into a texture and shown on a rippling grid,
// like liquid metal.
#pragma once

#include <cstdint>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"

class CTexture;
class CVertexBuffer;

class CMercure : public CMDLModifier {
public:
    static constexpr int kMinGridSize = 4;
    // (GridSize + 1)^2 vertices must stay within 16-bit indices.
    static constexpr int kMaxGridSize = 255;
    static constexpr int kMinTextureSize = 64;

    CMercure(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void PreRender(const FrameContext& frame) override;
    void Render(const FrameContext& frame) override;

    CTexture* GetTarget() const { return m_target; }
    int GetGridSize() const { return m_gridSize; }
    int GetTargetSize() const { return m_targetSize; }

private:
    float Height(float x, float y) const;
    void Ripple();

    float m_waveCountX = 16.0f;
    float m_waveCountY = 16.0f;
    float m_attenuation = 700.0f;
    int32_t m_gridSizeParam = 40;
    int32_t m_effect = 0;
    int32_t m_variant = 0;
    int32_t m_textureSize = 512;

    bool m_active = false;
    int m_gridSize = 0;
    int m_targetSize = 0;
    CTexture* m_target = nullptr;
    CVertexBuffer* m_grid = nullptr;
    std::vector<uint16_t> m_indices;
    std::vector<Vector3> m_normals;
};
