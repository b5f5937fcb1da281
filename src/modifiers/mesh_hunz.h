// Cartoon shading through a vertex shader, hooked in just before each chosen mesh is drawn.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/mdl_modifier.h"
#include "scene/meshe.h"

class CLight;
class CMaterial;

class CMeshHunz : public CMDLModifier, private CMeshePreDraw {
public:
    static constexpr const char* kShaderFile = "ToonShade.vso";

    CMeshHunz(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;

    CMaterial* GetMaterial() const { return m_material; }
    int GetShader() const { return m_shader; }

private:
    void BeforeDraw(CMeshe* meshe) override;

    std::string m_objectName;
    bool m_fullScene = false;
    std::string m_textureName;
    std::string m_lightName;

    CMaterial* m_material = nullptr;  // owned by the scene
    CLight* m_light = nullptr;
    int m_shader = 0;
    std::vector<std::pair<CMeshe*, CMaterial*>> m_remembered;  // meshes given the material, and their own
    std::vector<CMeshe*> m_hooked;
};
