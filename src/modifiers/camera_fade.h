// The CameraFade modifier ("CameraFade"): a cross-fade over its life from the scene's own view to
// the view of another camera.
#pragma once

#include <string>

#include "engine/mdl_modifier.h"
#include "render/effect_drawing.h"

class CTexture;

class CCameraFade : public CMDLModifier {
public:
    CCameraFade(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void PreRender(const FrameContext& frame) override;
    void Render(const FrameContext& frame) override;

    CTexture* GetTarget() const { return m_target; }
    CTexture* GetOverlay() const { return m_overlay; }

private:
    // The screen quad with the texture, its alpha weighing what is already on the screen.
    void Overlay(CTexture* texture);

    std::string m_targetCamera;
    CTexture* m_target = nullptr;
    CTexture* m_overlay = nullptr;
    Quad m_quad{};
};
