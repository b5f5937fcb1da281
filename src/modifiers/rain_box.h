// Rain falling inside the box of a mesh: vertical streaks that start again at the top once they leave it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"
#include "render/device_types.h"

class CMeshe;
class CTexture;

class CRainBox : public CMDLModifier {
public:
    struct Drop {
        float x = 0.0f, z = 0.0f;
        float start = 0.0f;
        float length = 0.0f;
    };

    CRainBox(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void SetStartTime(float time) override;
    void Render(const FrameContext& frame) override;

    const std::vector<Drop>& GetDrops() const { return m_drops; }

private:
    // Every drop at a random place on the box's top, starting within five seconds.
    void PlaceAll();
    void PlaceAtTop(Drop& drop) const;

    std::string m_objectName;
    std::string m_textureName;
    std::string m_alphaTextureName;
    int32_t m_dropCount = 300;  // RayCount and Strength both name it

    CMeshe* m_meshe = nullptr;
    CTexture* m_texture = nullptr;
    Vector3 m_boxMin, m_boxMax;
    std::vector<Drop> m_drops;
    std::vector<RenderVertex> m_vertices;  // six per drop
};
