// Script inspection: parse, check every effect name against the factories, and build the script log.
#include "engine/script_inspect.h"

#include <set>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "engine/script_log.h"
#include "engine/script_parser.h"
#include "engine/timeline.h"

namespace {

// Only the scene player, and the layer built on it, turn the events nested in their CREATE and UPDATE blocks
// into scene modifiers; every other layer is handed them and ignores them, so only those are checked.
bool RunsNestedEvents(const std::string& layerName) { return layerName == "MDLPlayer" || layerName == "DotEffect"; }

std::string NotFound(const ScriptEvent& event, const char* kind, const std::string& list) {
    return event.location.Text() + ": Could not find " + kind + " [" + event.name + "].\r\n Available are : \r\n" + list;
}

// The modifiers a scene player is asked to create; their own nested events go nowhere.
std::string FindUnknownModifier(const std::vector<ScriptEvent>& children) {
    for (const ScriptEvent& child : children) {
        if (child.op == EventOp::Create && !CModifierFactory::Get().IsRegistered(child.name))
            return NotFound(child, "MDLModifier", CModifierFactory::Get().ListNames());
    }
    return std::string();
}

// Nothing is created: layer names are checked against the layer factory, and the events nested in a scene
// player's blocks (an UPDATE reaches it by a name some CREATE of a scene player gave) against the modifiers.
std::string FindUnknownEffect(const ScriptEvent& event, const std::set<std::string>& scenePlayerNames) {
    if (event.op == EventOp::Create) {
        if (!CLayerFactory::Get().IsRegistered(event.name))
            return NotFound(event, "LayerEffect", CLayerFactory::Get().ListNames());
        if (RunsNestedEvents(event.name)) return FindUnknownModifier(event.children);
    } else if (event.op == EventOp::Update && scenePlayerNames.count(event.name)) {
        return FindUnknownModifier(event.children);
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
    std::set<std::string> scenePlayerNames;
    for (const auto& part : timeline.GetParts()) {
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            for (const ScriptEvent& event : block.events) {
                if (event.op == EventOp::Create && RunsNestedEvents(event.name) && !event.userName.empty())
                    scenePlayerNames.insert(event.userName);
            }
        }
    }
    for (const auto& part : timeline.GetParts()) {
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            for (const ScriptEvent& event : block.events) {
                std::string error = FindUnknownEffect(event, scenePlayerNames);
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
