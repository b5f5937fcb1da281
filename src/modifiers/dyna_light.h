// Makes a scene light flicker between two colours at random intervals.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mdl_modifier.h"

// PreRender gives the found light one of two bound colours whenever the local time has moved on by
// a drawn interval, then draws the next one; Init must come first.
class CLight;

class CDynaLight : public CMDLModifier {
public:
    CDynaLight(CRenderDevice* device, CScene* scene);

    void Init() override;
    void PreRender(const FrameContext& frame) override;

    float GetLastChange() const { return m_lastChange; }

private:
    float DrawInterval() const;

    std::string m_lightName;
    int32_t m_effect = 0;
    float m_delay = 0.2f;
    float m_delayDelta = 0.05f;
    // The first three components reach the light.
    float m_lowColor[4] = {0, 0, 0, 0};
    float m_highColor[4] = {1, 1, 1, 0};
    CLight* m_light = nullptr;
    float m_lastChange = 0.0f;
    float m_interval = 0.0f;
};
