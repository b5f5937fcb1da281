// Gives each mesh one of a row of map materials by its depth from the camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"

class CMaterial;

class CDepthEffect : public CMDLModifier {
public:
    CDepthEffect(CRenderDevice* device, CScene* scene);

    void Init() override;
    void PreRender(const FrameContext& frame) override;

    const std::vector<CMaterial*>& GetMaps() const { return m_maps; }

private:
    using Operation = void (CDepthEffect::*)();
    bool SelectEffect(const std::string& value);
    // Effect 0: each mesh takes the map of its depth along the view.
    void MapByDepth();

    std::string m_objectName;
    std::string m_textureName;
    std::string m_alphaTextureName;
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    float m_maxIntensity = 255.0f;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    int32_t m_renderType = 0;
    float m_maxZ = 1.0f;

    Operation m_operation = &CDepthEffect::MapByDepth;
    std::vector<CMaterial*> m_maps;  // owned by the scene: meshes keep them after the modifier goes
};
