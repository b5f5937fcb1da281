// The base of every scene modifier: the device and scene it works on, default names and the ticks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/timed_object.h"

class CRenderDevice;
class CScene;

class CMDLModifier : public CTimedObject {
public:
    static constexpr int32_t kStartTimeParam = 10200;
    static constexpr int32_t kLifeTimeParam = 10201;

    CMDLModifier(CRenderDevice* device, CScene* scene);

    /* 0 */ ~CMDLModifier() override;
    /* 1 */ std::string Describe() const override;
    /* 2 */ virtual void Init() = 0;
    /* 3 */ virtual void Release() = 0;
    /* 4 */ virtual const char* GetScriptName() const = 0;
    /* 5 */ virtual void SetStartTime(float time);
    /* 6 */ virtual const char* GetClassName() const { return "N/A"; }
    /* 7 */ virtual void Render() = 0;
    /* 8 */ virtual void PreRender() {}

    bool IsSecondPass() const { return m_secondPass; }

    // Render when visible.
    void Tick();
    // PreRender when visible.
    void TickPre();
    // Render when visible, nothing while the second-pass flag is set.
    void TickFirstPass();

    CRenderDevice* GetDevice() const { return m_device; }
    CScene* GetScene() const { return m_scene; }

protected:
    // The step derived Inits may run first: default name "<script name> [<hex>]", base time now.
    void InitBase();

    CRenderDevice* m_device;
    CScene* m_scene;  // the scene of the player that created the modifier
    bool m_secondPass = false;
};
