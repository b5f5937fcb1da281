// The base of every scene modifier: time model, name and the ticks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/param_object.h"

class CMDLModifier : public CParamObject {
public:
    static constexpr int32_t kStartTimeParam = 10200;
    static constexpr int32_t kLifeTimeParam = 10201;

    CMDLModifier(void* owner, void* context);

    /* 0 */ ~CMDLModifier() override;
    /* 1 */ std::string Describe() const override;
    /* 2 */ virtual void Init() = 0;
    /* 3 */ virtual void Release() = 0;
    /* 4 */ virtual const char* GetScriptName() const = 0;
    /* 5 */ virtual void SetStartTime(float time);
    /* 6 */ virtual const char* GetClassName() const { return "N/A"; }
    /* 7 */ virtual void Render() = 0;
    /* 8 */ virtual void PreRender() {}

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    void SetLocation(const std::string& location) { m_location = location; }
    const std::string& GetLocation() const { return m_location; }
    bool IsAutoDelete() const { return m_autoDelete; }
    bool IsSecondPass() const { return m_secondPass; }

    bool IsAlive();
    // Render when visible.
    void Tick();
    // PreRender when visible.
    void TickPre();
    // Render when visible, nothing while the second-pass flag is set.
    void TickFirstPass();

    float GetStartTime() const { return m_startTime; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetBaseTime() const { return m_baseTime; }
    float GetLocalTime() const { return m_localTime; }
    void* GetOwner() const { return m_owner; }
    void* GetContext() const { return m_context; }

protected:
    // The step derived Inits may run first: default name "<script name> [<hex>]", base time now.
    void InitBase();
    // True when visible; leaves the local time ready for the drawing operation.
    bool UpdateVisibility();

    float m_startTime = 0.0f;
    float m_localTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_lifeTime = -1.0f;
    void* m_owner;
    void* m_context;  // the scene, for the modifiers a scene player creates
    std::string m_name;
    std::string m_location;
    bool m_secondPass = false;
    bool m_autoDelete = true;
};

