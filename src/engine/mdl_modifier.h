// The base of every scene modifier: the scene it works on, its default name and the ticks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/effect.h"
#include "scene/scene_time.h"

class CRenderDevice;
class CScene;

class CMDLModifier : public CEffect {
public:
    static constexpr int32_t kStartTimeParam = 10200;
    static constexpr int32_t kLifeTimeParam = 10201;

    CMDLModifier(CRenderDevice* device, CScene* scene);

    /* 0 */ ~CMDLModifier() override;
    /* 1 */ std::string Describe() const override;
    /* 2 */ virtual void Init() = 0;
    /* 3 */ virtual void Release() {}
    /* 4 */ virtual const char* GetScriptName() const { return ScriptNameFromTable(); }
    /* 5 */ virtual void SetStartTime(float time);
    /* 6 */ virtual const char* GetClassName() const { return ClassNameFromTable(); }
    /* 7 */ virtual void Render(const FrameContext& frame) {}
    /* 8 */ virtual void PreRender(const FrameContext& frame) {}

    bool IsSecondPass() const { return m_secondPass; }

    // Render when visible at the frame's time.
    void Tick(const FrameContext& frame);
    // PreRender when visible at the frame's time.
    void TickPre(const FrameContext& frame);
    // Render when visible, nothing while the second-pass flag is set.
    void TickFirstPass(const FrameContext& frame);

    CScene* GetScene() const { return m_scene; }

protected:
    // The step derived Inits may run first: default name "<script name> [<hex>]", base time the creation frame's.
    void InitBase();
    // The scene frame of the modifier's own local time: the modifiers that follow an object by their own clock
    // rather than the frame the player draws.
    float LocalSceneFrame() const { return SceneFrameAt(m_localTime); }

    CScene* m_scene;  // the scene of the player that created the modifier
    bool m_secondPass = false;
};
