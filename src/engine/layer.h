// The base of every layer effect: the per-frame tick, the extra parameters and the class name of its table row.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/effect.h"
#include "engine/script_event.h"

class CRenderDevice;

class CLayer : public CEffect {
public:
    explicit CLayer(CRenderDevice* device);

    // Slots 0..7 in their fixed order (0 and 1 start in CParamObject).
    /* 0 */ ~CLayer() override;
    /* 1 */ std::string Describe() const override;
    /* 2 */ virtual void Init() = 0;
    /* 3 */ virtual void Release() {}
    /* 4 */ virtual void ApplyChildren(const std::vector<ScriptEvent>& children, const FrameContext& frame);
    /* 5 */ virtual void SetStartTime(float time);
    /* 6 */ virtual const char* GetClassName() const { return ClassNameFromTable(); }
    /* 7 */ virtual void Render(const FrameContext& frame) = 0;

    void AddExtraParam(const std::string& name, const std::string& value) { m_extraParams.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& GetExtraParams() const { return m_extraParams; }

    // Calls Render when the layer is visible at the frame's time.
    void Tick(const FrameContext& frame);

protected:
    std::vector<std::pair<std::string, std::string>> m_extraParams;
};
