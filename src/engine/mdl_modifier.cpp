// Scene modifier time model and default names.
#include "engine/mdl_modifier.h"

#include <cstdio>
#include <cstdlib>

#include "base/clock.h"
#include "base/log.h"

CMDLModifier::CMDLModifier(void* owner, void* context) : CParamObject(true), m_owner(owner), m_context(context) {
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

std::string CMDLModifier::Describe() const {
    return "Near " + m_location + " - " + GetClassName() + " - " + m_name;
}

void CMDLModifier::SetStartTime(float time) { m_baseTime = time == -1.0f ? CClock::Now() : time; }

void CMDLModifier::SetName(const std::string& name) {
    m_name = name;
    m_autoDelete = false;
}

void CMDLModifier::InitBase() {
    if (m_name.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " [%X]", static_cast<unsigned>(std::rand() % 32768));
        m_name = std::string(GetScriptName()) + buffer;
    }
    m_baseTime = CClock::Now();
    m_localTime = 0.0f;
}

bool CMDLModifier::IsAlive() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    return m_lifeTime == -1.0f || age <= m_startTime + m_lifeTime;
}

bool CMDLModifier::UpdateVisibility() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    if (age < m_startTime) return false;
    if (m_lifeTime != -1.0f && age > m_startTime + m_lifeTime) return false;
    m_localTime = CClock::Now() - m_baseTime - m_startTime;
    return true;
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

