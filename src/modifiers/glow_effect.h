// GlowEffect: a mesh drawn again additively with a glow texture, then as a flickering red wire shell.
#pragma once

#include <string>
#include <vector>

#include "engine/mdl_modifier.h"
#include "render/device_types.h"

class CMeshe;
class CTexture;

class CGlowEffect : public CMDLModifier {
public:
    CGlowEffect(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    // The red level of the shell at local time tau (51 .. 247).
    static int ShellLevel(float tau);

private:
    // Puts `texture` in the material's first slot (a material without textures gets one slot).
    void SetMaterialTexture(CTexture* texture);

    std::string m_objectName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    float m_zScale = 1.0f;
    float m_timeRatio = 1.0f;
    float m_intensity = 0.1f;

    CMeshe* m_meshe = nullptr;
    CTexture* m_texture = nullptr;
    CTexture* m_materialTexture = nullptr;
    bool m_materialHadTexture = false;
    std::vector<RenderVertex> m_rest;   // the mesh's vertices as loaded
    std::vector<RenderVertex> m_shell;  // written each frame, allocated once
};
