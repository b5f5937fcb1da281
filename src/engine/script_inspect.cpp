// Script inspection: parse, check every effect name against the factories, and build the script log.
#include "engine/script_inspect.h"

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "engine/script_log.h"
#include "engine/script_parser.h"
#include "engine/timeline.h"

namespace {

// Layers at the top of a block, scene modifiers below them; nothing is created.
std::string FindUnknownEffect(const ScriptEvent& event, bool nested) {
    if (event.op == EventOp::Create) {
        bool known = nested ? CModifierFactory::Get().IsRegistered(event.name) : CLayerFactory::Get().IsRegistered(event.name);
        if (!known) {
            std::string list = nested ? CModifierFactory::Get().ListNames() : CLayerFactory::Get().ListNames();
            return event.location + ": Could not find " + (nested ? "MDLModifier" : "LayerEffect") + " [" + event.name +
                   "].\r\n Available are : \r\n" + list;
        }
    }
    for (const ScriptEvent& child : event.children) {
        std::string error = FindUnknownEffect(child, true);
        if (!error.empty()) return error;
    }
    return std::string();
}

}  // namespace

bool InspectScript(const std::string& path, std::string& output) {
    CTimeline timeline(nullptr);
    try {
        CScriptParser parser(&timeline);
        parser.Parse(path);
    } catch (const CUserException& error) {
        output = error.GetMessage();
        return false;
    }
    if (timeline.GetParts().empty()) {
        output = "Nothing to be done... check for some missing PART block.";
        return false;
    }
    for (const auto& part : timeline.GetParts()) {
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            for (const ScriptEvent& event : block.events) {
                std::string error = FindUnknownEffect(event, false);
                if (!error.empty()) {
                    output = error;
                    return false;
                }
            }
        }
    }
    output = BuildScriptLog(timeline);
    return true;
}
