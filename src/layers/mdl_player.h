// The scene player layer ("MDLPlayer"): plays an MDL4 scene through a camera, with the scene
// modifiers its script blocks create, update and delete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/effect_stack.h"
#include "engine/layer.h"
#include "engine/mdl_modifier.h"

class CCamera;
class CScene;

class CMDLPlayer : public CLayer {
public:
    explicit CMDLPlayer(CRenderDevice* device);
    ~CMDLPlayer() override;

    void Init() override;
    void Release() override;
    void ApplyChildren(const std::vector<ScriptEvent>& children, const FrameContext& frame) override;
    void SetStartTime(float time) override;
    void Render(const FrameContext& frame) override;

    CScene* GetScene() const { return m_scene.get(); }
    CCamera* GetChosenCamera() const { return m_camera; }
    // Prepared in this order, drawn in the reverse one.
    std::vector<CMDLModifier*> GetModifiers() const;

private:
    void ChooseCamera();
    void ApplyDrawPass();

    std::unique_ptr<CScene> m_scene;
    CEffectStack<CMDLModifier> m_modifiers;
    CCamera* m_camera = nullptr;
    bool m_initialised = false;

    std::string m_file;
    std::string m_cameraName;
    float m_nearPlane = 1.0f;
    float m_farPlane = 1000.0f;
    bool m_showBoxes = false;
    bool m_showFaceCount = false;
    int32_t m_forceFrame = -1;
    float m_cameraStartTime = 0.0f;
    bool m_motionBlur = false;
    float m_blurFrameOffset = 1.0f;
    int32_t m_blurImageCount = 3;
    float m_viewportCorner[4] = {0, 0, 0, 0};
    float m_viewportSize[4] = {0, 0, 0, 0};
};
