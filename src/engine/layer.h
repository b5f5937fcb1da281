// The base of every layer effect: time model, name, location and the per-frame tick.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/param_object.h"
#include "engine/script_event.h"

class CRenderDevice;

class CLayer : public CParamObject {
public:
    CLayer(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren);

    // Slots 0..7 in their fixed order (0 and 1 start in CParamObject).
    /* 0 */ ~CLayer() override;
    /* 1 */ std::string Describe() const override;
    /* 2 */ virtual void Init() = 0;
    /* 3 */ virtual void Release() = 0;
    /* 4 */ virtual void ApplyChildren(const std::vector<ScriptEvent>& children);
    /* 5 */ virtual void SetStartTime(float time);
    /* 6 */ virtual const char* GetClassName() const = 0;
    /* 7 */ virtual void Render() = 0;

    // A named layer is never removed for having expired: the script must DELETE it.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    void SetLocation(const std::string& location) { m_location = location; }
    const std::string& GetLocation() const { return m_location; }
    bool IsAutoDelete() const { return m_autoDelete; }
    void AddExtraParam(const std::string& name, const std::string& value) { m_extraParams.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& GetExtraParams() const { return m_extraParams; }

    bool IsAlive();
    // Calls Render when the layer is visible.
    void Tick();

    float GetStartTime() const { return m_startTime; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetBaseTime() const { return m_baseTime; }
    float GetLocalTime() const { return m_localTime; }
    CRenderDevice* GetDevice() const { return m_device; }

protected:
    float m_startTime = 0.0f;
    float m_localTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_lifeTime = -1.0f;
    CRenderDevice* m_device;
    const std::vector<ScriptEvent>* m_creationChildren;  // valid only while the creating event runs
    std::string m_name;
    std::string m_location;
    std::vector<std::pair<std::string, std::string>> m_extraParams;
    bool m_autoDelete = true;
};


// Most effects derive from the envelope base; one include serves them.
#include "engine/envelope_layer.h"
