// What layers and scene modifiers share: the time model (base time, StartTime delay, LifeTime),
// the name that keeps an object past its life, and the script location it came from.
#pragma once

#include <string>

#include "base/param_object.h"

class CTimedObject : public CParamObject {
public:
    // A named object is never removed for having expired: the script must DELETE it.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    void SetLocation(const std::string& location) { m_location = location; }
    const std::string& GetLocation() const { return m_location; }
    bool IsAutoDelete() const { return m_autoDelete; }

    // Leaves the age in the local time; false once the life is over (a LifeTime of -1 never ends).
    bool IsAlive();

    float GetStartTime() const { return m_startTime; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetBaseTime() const { return m_baseTime; }
    float GetLocalTime() const { return m_localTime; }

protected:
    CTimedObject() : CParamObject(true) {}

    // The age counts from time; exactly -1 means now.
    void StartClockAt(float time);
    // True between StartTime and the end of the life; the local time then counts from StartTime.
    bool UpdateVisibility();
    // "Near <location> - <class name> - <name>".
    std::string DescribeAs(const char* className) const;

    float m_startTime = 0.0f;
    float m_localTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_lifeTime = -1.0f;
    std::string m_name;
    std::string m_location;
    bool m_autoDelete = true;
};
