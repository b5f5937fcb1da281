// Layer time model: alive and visible tests, the tick and the envelope phases.
#include "engine/layer.h"


#include "base/clock.h"
#include "base/log.h"

CLayer::CLayer(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren)
    : CParamObject(true), m_device(device), m_creationChildren(creationChildren) {
    BindFloat("StartTime", &m_startTime);
    BindFloat("LifeTime", &m_lifeTime);
}

CLayer::~CLayer() { LogPrint("Destroying Layer [%s]", m_name.c_str()); }

std::string CLayer::Describe() const {
    return "Near " + m_location + " - " + GetClassName() + " - " + m_name;
}

void CLayer::ApplyChildren(const std::vector<ScriptEvent>& /*children*/) {}

void CLayer::SetStartTime(float time) { m_baseTime = time == -1.0f ? CClock::Now() : time; }

void CLayer::SetName(const std::string& name) {
    m_name = name;
    m_autoDelete = false;
}

bool CLayer::IsAlive() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    return m_lifeTime == -1.0f || age <= m_startTime + m_lifeTime;
}

void CLayer::Tick() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    if (age < m_startTime) return;
    if (m_lifeTime != -1.0f && age > m_startTime + m_lifeTime) return;
    m_localTime = CClock::Now() - m_baseTime - m_startTime;
    Render();
}

