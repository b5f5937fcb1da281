// MaterialAnim: a scene material whose first texture steps through a sequence of images.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/mdl_modifier.h"

class CMaterial;
class CTexture;

// Image names of a list parameter: spaces, tabs and commas all separate, empty items are dropped.
std::vector<std::string> SplitImageNames(std::string_view text);

class CAnimGfx : public CMDLModifier {
public:
    CAnimGfx(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void PreRender(const FrameContext& frame) override;

    int GetIndex() const { return m_index; }
    const std::vector<CTexture*>& GetTextures() const { return m_textures; }

private:
    std::string m_materialName;
    std::string m_textureList;
    std::string m_alphaList;
    float m_speedAnim = 1.0f;
    bool m_random = false;
    int32_t m_alphaType = 0;

    CMaterial* m_material = nullptr;
    CTexture* m_materialTexture = nullptr;
    bool m_materialHadTexture = false;
    std::vector<CTexture*> m_textures;
    int m_index = 0;
    float m_lastSwitch = -1e10f;
};
