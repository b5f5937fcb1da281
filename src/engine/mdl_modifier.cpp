// Scene modifier parameters, default names and ticks.
#include "engine/mdl_modifier.h"

#include <cstdio>
#include <cstdlib>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"

CMDLModifier::CMDLModifier(CRenderDevice* device, CScene* scene) : m_device(device), m_scene(scene) {
    auto floatGetter = [](const float* field) {
        return [field] {
            char buffer[64];
            std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(*field));
            return std::string(buffer);
        };
    };
    auto floatSetter = [](float* field) {
        return [field](const std::string& value) {
            std::sscanf(value.c_str(), "%f", field);
            return true;
        };
    };
    AddAccessorParam(kStartTimeParam, floatGetter(&m_startTime), floatSetter(&m_startTime), "StartTime");
    AddAccessorParam(kLifeTimeParam, floatGetter(&m_lifeTime), floatSetter(&m_lifeTime), "LifeTime");
}

CMDLModifier::~CMDLModifier() { LogPrint("Destroying Modifier [%s]", m_name.c_str()); }

std::string CMDLModifier::Describe() const { return DescribeAs(GetClassName()); }

void CMDLModifier::SetStartTime(float time) { StartClockAt(time); }

void CMDLModifier::InitBase() {
    if (m_name.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " [%X]", static_cast<unsigned>(CRandom::Int(32768)));
        m_name = std::string(GetScriptName()) + buffer;
    }
    m_baseTime = CClock::Now();
    m_localTime = 0.0f;
}

void CMDLModifier::Tick() {
    if (UpdateVisibility()) Render();
}

void CMDLModifier::TickPre() {
    if (UpdateVisibility()) PreRender();
}

void CMDLModifier::TickFirstPass() {
    if (m_secondPass) return;
    Tick();
}

