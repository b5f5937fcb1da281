// What layers and scene modifiers share: the time model (base time, StartTime delay, LifeTime), the name that
// keeps an object past its life, the script location it came from, the device it draws on, the names its
// factory row gives it, and the checks of what the script asks for.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/param_object.h"
#include "engine/frame_context.h"

class CRenderDevice;
class CSoundSystem;

// How a family's messages name one of its effects: "<before><Describe()><after>" heads the message, and a count
// too large is "more than <holder> can hold".
struct EffectKind {
    const char* before;
    const char* after;
    const char* holder;
};

class CEffect : public CParamObject {
public:
    // A named object is never removed for having expired: the script must DELETE it.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    void SetLocation(const std::string& location) { m_location = location; }
    const std::string& GetLocation() const { return m_location; }
    bool IsAutoDelete() const { return m_autoDelete; }

    // The names of the factory row that made the object: the script name and the class name. The factory
    // gives them at creation; an object made otherwise answers "" and "N/A".
    void SetTableNames(const char* scriptName, const char* className);
    const char* ScriptNameFromTable() const { return m_scriptName.c_str(); }
    const char* ClassNameFromTable() const { return m_className.c_str(); }

    // The frame that makes the effect, given before its parameters: Init and Release work with its time and
    // its sound system.
    void SetCreationFrame(const FrameContext& frame) {
        m_createdAt = frame.now;
        m_sound = frame.sound;
    }

    // Leaves the age at now in the local time; false once the life is over (a LifeTime of -1 never ends).
    bool IsAlive(float now);

    float GetStartTime() const { return m_startTime; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetBaseTime() const { return m_baseTime; }
    float GetLocalTime() const { return m_localTime; }

    CRenderDevice* GetDevice() const { return m_device; }

    // Every element an effect keeps or draws per frame from a script count stays below this.
    static constexpr int kMaxElements = 65536;

protected:
    CEffect(CRenderDevice* device, const EffectKind& kind) : CParamObject(true), m_device(device), m_kind(kind) {}

    // The age counts from time.
    void StartClockAt(float time) { m_baseTime = time; }
    // True at now between StartTime and the end of the life; the local time then counts from StartTime.
    bool UpdateVisibility(float now);
    // The show time of the frame that made the effect, and the sound system it had (none: silence).
    float CreatedAt() const { return m_createdAt; }
    CSoundSystem* Sound() const { return m_sound; }
    // "Near <location> - <class name> - <name>".
    std::string DescribeAs(const char* className) const;

    // A name until the script gives one: "<label> [<hex>]", the number one CRandom::Short draw. It does not
    // clear auto delete, so an effect with only this name still goes once it has expired.
    void SetDefaultName(const char* label);

    // A count from the script as the effect uses it: zero or negative gives none, a count above limit stops the
    // show: "<heading>\r\n<parameter> <value> is more than <holder> can hold (at most <limit>)".
    int BoundedCount(const char* parameter, int32_t value, int32_t limit = kMaxElements) const;
    // The family's heading of a message about this effect: "Layer [Near ...]" for layers.
    std::string Heading() const;

    // What the effect looked up by name, or the show stops with "<notFound> [<name>]".
    template <class Found>
    static Found* FoundOrReport(Found* found, const char* notFound, const std::string& name) {
        if (!found) ThrowUserError("%s [%s]", notFound, name.c_str());
        return found;
    }

    float m_startTime = 0.0f;
    float m_localTime = 0.0f;
    float m_baseTime = 0.0f;
    float m_lifeTime = -1.0f;
    CRenderDevice* m_device;
    std::string m_name;
    std::string m_location;
    bool m_autoDelete = true;

private:
    float m_createdAt = 0.0f;
    CSoundSystem* m_sound = nullptr;
    const EffectKind& m_kind;
    std::string m_scriptName;
    std::string m_className = "N/A";
};
