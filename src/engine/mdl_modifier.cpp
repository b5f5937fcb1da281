// Scene modifier parameters, default names and ticks.
#include "engine/mdl_modifier.h"

#include <cstdio>

#include "base/log.h"

namespace {
const EffectKind kModifierKind{"", "", "the modifier"};
}  // namespace

CMDLModifier::CMDLModifier(CRenderDevice* device, CScene* scene) : CEffect(device, kModifierKind), m_scene(scene) {
    // Both factories capture the address of a field of this object, so the accessors they make are
    // usable only while the modifier lives at that address.
    auto floatGetter = [](const float* field) {
        return [field] {
            char buffer[64];
            // The text is rounded to two decimals: a start time of 1.237 reads back as "1.24".
            std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(*field));
            return std::string(buffer);
        };
    };
    auto floatSetter = [](float* field) {
        return [field](const std::string& value) {
            // Text that does not begin with a number leaves the field as it was, and the setter
            // still answers true.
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
    // A name given before Init is kept.
    if (m_name.empty()) SetDefaultName(GetScriptName());
    m_baseTime = CreatedAt();
    m_localTime = 0.0f;
}

void CMDLModifier::Tick(const FrameContext& frame) {
    if (UpdateVisibility(frame.now)) Render(frame);
}

void CMDLModifier::TickPre(const FrameContext& frame) {
    if (UpdateVisibility(frame.now)) PreRender(frame);
}

void CMDLModifier::TickFirstPass(const FrameContext& frame) {
    // Tested before Tick, so a second-pass modifier does not have its visibility updated here
    // either.
    if (m_secondPass) return;
    Tick(frame);
}

