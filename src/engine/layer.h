// The base of every layer effect: the render device, the creating event's children and the per-frame tick.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/script_event.h"
#include "engine/timed_object.h"

class CRenderDevice;

class CLayer : public CTimedObject {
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

    void AddExtraParam(const std::string& name, const std::string& value) { m_extraParams.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& GetExtraParams() const { return m_extraParams; }

    // Calls Render when the layer is visible.
    void Tick();

    CRenderDevice* GetDevice() const { return m_device; }

protected:
    CRenderDevice* m_device;
    const std::vector<ScriptEvent>* m_creationChildren;  // valid only while the creating event runs
    std::vector<std::pair<std::string, std::string>> m_extraParams;
};
