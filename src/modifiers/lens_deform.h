// The LensDeform modifier ("LensDeform"): the scene drawn into a texture and shown on a swirling grid.
#pragma once

#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"

class CTexture;
class CVertexBuffer;

class CLensDeform : public CMDLModifier {
public:
    static constexpr int kGridSide = 26;
    static constexpr int kTargetSize = 512;

    CLensDeform(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {}

    void Init() override;
    void Release() override;
    void PreRender(const FrameContext& frame) override;
    void Render(const FrameContext& frame) override;

    CTexture* GetTarget() const { return m_target; }

private:
    void Swirl();

    CVertexBuffer* m_grid = nullptr;
    CTexture* m_target = nullptr;
    std::vector<Vector3> m_rest;  // the grid's positions before the swirl
};
