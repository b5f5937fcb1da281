// The time model layers and scene modifiers share.
#include "engine/timed_object.h"

#include "base/clock.h"

// Derives both life and visibility from one age, the clock minus m_baseTime, so that base must be
// set first. Each test overwrites m_localTime, so the last one called decides what it holds.
void CTimedObject::SetName(const std::string& name) {
    m_name = name;
    m_autoDelete = false;
}

bool CTimedObject::IsAlive() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    // LifeTime counts from StartTime: with 2 and 3, the object lives through age 5.
    return m_lifeTime == -1.0f || age <= m_startTime + m_lifeTime;
}

void CTimedObject::StartClockAt(float time) { m_baseTime = time == -1.0f ? CClock::Now() : time; }

bool CTimedObject::UpdateVisibility() {
    float age = CClock::Now() - m_baseTime;
    m_localTime = age;
    if (age < m_startTime) return false;
    if (m_lifeTime != -1.0f && age > m_startTime + m_lifeTime) return false;
    m_localTime = CClock::Now() - m_baseTime - m_startTime;
    return true;
}

std::string CTimedObject::DescribeAs(const char* className) const {
    return "Near " + m_location + " - " + className + " - " + m_name;
}
