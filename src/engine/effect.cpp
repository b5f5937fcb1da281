// The time model, names and script checks layers and scene modifiers share.
#include "engine/effect.h"

#include <algorithm>
#include <cstdio>

#include "base/random.h"

// Tracks an effect's time and names and builds its messages. IsAlive and UpdateVisibility both
// take the age from m_baseTime and overwrite m_localTime, so the last call decides what it holds.
// SetName clears auto delete, whereas SetDefaultName writes m_name directly and leaves the flag
// alone.
void CEffect::SetName(const std::string& name) {
    m_name = name;
    m_autoDelete = false;
}

void CEffect::SetTableNames(const char* scriptName, const char* className) {
    m_scriptName = scriptName ? scriptName : "";
    m_className = className ? className : "N/A";
}

bool CEffect::IsAlive(float now) {
    float age = now - m_baseTime;
    m_localTime = age;
    return m_lifeTime == -1.0f || age <= m_startTime + m_lifeTime;
}

bool CEffect::UpdateVisibility(float now) {
    float age = now - m_baseTime;
    m_localTime = age;
    if (age < m_startTime) return false;
    // With base time 10, StartTime 2 and LifeTime 5 the effect shows from 12 to 17, both included;
    // at 13 its local time is 1.
    if (m_lifeTime != -1.0f && age > m_startTime + m_lifeTime) return false;
    m_localTime = now - m_baseTime - m_startTime;
    return true;
}

std::string CEffect::DescribeAs(const char* className) const {
    return "Near " + m_location + " - " + className + " - " + m_name;
}

void CEffect::SetDefaultName(const char* label) {
    char number[16];
    std::snprintf(number, sizeof number, " [%X]", static_cast<unsigned>(CRandom::Short()));
    m_name = label + std::string(number);
}

std::string CEffect::Heading() const { return m_kind.before + Describe() + m_kind.after; }

int CEffect::BoundedCount(const char* parameter, int32_t value, int32_t limit) const {
    if (value > limit) {
        ThrowUserError("%s\r\n%s %d is more than %s can hold (at most %d)", Heading().c_str(), parameter, value,
                       m_kind.holder, limit);
    }
    // Only the upper bound is an error: -3 becomes 0.
    return std::max(value, 0);
}
