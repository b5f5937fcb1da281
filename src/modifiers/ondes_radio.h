// OndesRadio: a pulsing textured wave quad at a scene object, under a fixed rotation.
#pragma once

#include <string>

#include "engine/mdl_modifier.h"
#include "render/effect_drawing.h"

// Keeps the script's settings beside what Init derives from them: the object, which may stay null
// and then disables drawing, the texture, which Release gives back, and a template quad that
// Render copies rather than changes.
class C3DObjectAnim;
class CTexture;

class COndesRadio : public CMDLModifier {
public:
    COndesRadio(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

private:
    std::string m_objectName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    int32_t m_waveCount = 1;
    float m_width = 2.0f;
    float m_rotateX = 0.0f;
    float m_rotateY = 0.0f;
    float m_rotateZ = 0.0f;

    C3DObjectAnim* m_object = nullptr;
    CTexture* m_texture = nullptr;
    Quad m_quad{};
};
