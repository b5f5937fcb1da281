// Builds ScriptLog.html: parts, time blocks, events with their parameters and nested events.
#include "engine/script_log.h"

#include <cstdio>

#include "engine/part.h"
#include "engine/script_event.h"
#include "engine/timeline.h"
#include "resources/xml_document.h"

namespace {

using AdvXMLParser::Element;

void AddEvent(Element& parent, const ScriptEvent& event) {
    Element& layer = parent.AddElement("Layer");
    if (event.op == EventOp::Create || event.op == EventOp::Update || event.op == EventOp::Delete) {
        layer.SetAttribute("Op", EventOpName(event.op));
    }
    layer.SetAttribute("UserId", event.userName);
    layer.SetAttribute("Name", event.name);
    for (const ScriptParam& param : event.params) {
        Element& element = layer.AddElement("Param");
        element.SetAttribute("Name", param.name);
        element.SetAttribute("Val", param.value);
    }
    for (const ScriptEvent& child : event.children) AddEvent(layer, child);
}

}  // namespace

std::string BuildScriptLog(const CTimeline& timeline) {
    auto document = AdvXMLParser::Document::Create("Script");
    Element& root = document->GetRoot();
    for (const auto& part : timeline.GetParts()) {
        Element& object = root.AddElement("Object");
        for (const TimeBlock& block : part->GetTimeBlocks()) {
            Element& element = object.AddElement("TimeBlock");
            char time[64];
            std::snprintf(time, sizeof(time), "%.3f", static_cast<double>(block.time));
            element.SetAttribute("Time", time);
            for (const ScriptEvent& event : block.events) AddEvent(element, event);
        }
    }
    return AdvXMLParser::Write(*document, true);
}

void WriteScriptLog(const CTimeline& timeline, const char* fileName) {
    std::string text = BuildScriptLog(timeline);
    FILE* file = std::fopen(fileName, "w");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}
