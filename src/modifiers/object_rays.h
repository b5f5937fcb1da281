// Rays: additive light rays streaming out of a mesh's faces.
#pragma once

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"

class CMeshe;
class CTexture;

class CObjectRays : public CMDLModifier {
public:
    CObjectRays(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    // Every how many faces a ray leaves (0: none).
    int GetFaceStep() const { return m_step; }
    int GetRayCount() const { return static_cast<int>(m_rayBases.size()); }

private:
    // A ray's base: the first two corners of its face and the face's number.
    struct RayBase {
        Vector3 a, b;
        float face;
    };

    std::string m_objectName;
    std::string m_textureFile;
    float m_color[4] = {255.0f, 0.0f, 255.0f, 0.0f};
    float m_rayPercentage = 50.0f;
    float m_raySize = 150.0f;
    float m_raySizeDelta = 50.0f;
    float m_raySpeed = 1.0f;

    CMeshe* m_meshe = nullptr;
    CTexture* m_texture = nullptr;
    int m_step = 0;
    std::vector<RayBase> m_rayBases;
};
