// The FocalDepth modifier ("FocalDepth"): a depth-of-field split at distance Middle, the far part of
// the scene shown as a low-resolution background.
#pragma once

#include <cstdint>

#include "engine/mdl_modifier.h"
#include "render/effect_drawing.h"

class CTexture;

class CFocalDepth : public CMDLModifier {
public:
    CFocalDepth(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void PreRender(const FrameContext& frame) override;
    void Render(const FrameContext& frame) override;

    CTexture* GetTarget() const { return m_target; }
    int GetTargetSize() const { return m_targetSize; }

private:
    int32_t m_textureSize = 256;
    int32_t m_middle = 50;

    int m_targetSize = 0;
    CTexture* m_target = nullptr;
    Quad m_quad{};
    float m_nearPlane = 0.0f;
    float m_farPlane = 0.0f;
    bool m_planesSaved = false;
};
