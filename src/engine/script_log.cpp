// Builds ScriptLog.html: parts, time blocks, events with their parameters and nested events.
#include "engine/script_log.h"

#include <cstdio>
#include <string>

#include "engine/part.h"
#include "engine/script_event.h"
#include "engine/timeline.h"
#include "resources/xml_document.h"

namespace {

using AdvXMLParser::Element;

// XML cannot carry control characters other than tab and line breaks, even as references: they are shown as
// "\xNN" so that the log stays a document any reader accepts.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed: without the cast, bytes from 0x80 up, as in UTF-8 text, would
        // compare below 0x20 and be escaped. Line breaks are escaped here too, so a line feed
        // comes out as "\x0A".
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\t') {
            out += c;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof(code), "\\x%02X", byte);
        out += code;
    }
    return out;
}

void AddEvent(Element& parent, const ScriptEvent& event) {
    Element& layer = parent.AddElement("Layer");
    // END and PARTEND events still get a Layer element, but without an Op attribute.
    if (event.op == EventOp::Create || event.op == EventOp::Update || event.op == EventOp::Delete) {
        layer.SetAttribute("Op", EventOpName(event.op));
    }
    layer.SetAttribute("UserId", Printable(event.userName));
    layer.SetAttribute("Name", Printable(event.name));
    // INSERT, MOVE and RESTART are parsed into fields of their own, not into params, so they don't
    // show up here.
    for (const ScriptParam& param : event.params) {
        Element& element = layer.AddElement("Param");
        element.SetAttribute("Name", Printable(param.name));
        element.SetAttribute("Val", Printable(param.value));
    }
    // Recursion is as deep as the blocks nest, which the parser caps at kMaxBlockDepth.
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
            // The largest float takes 39 digits, so with sign, point and three decimals it needs
            // 44 characters including the terminator; 1.5 gives "1.500".
            char time[64];
            std::snprintf(time, sizeof(time), "%.3f", static_cast<double>(block.time));
            element.SetAttribute("Time", time);
            for (const ScriptEvent& event : block.events) AddEvent(element, event);
        }
    }
    return AdvXMLParser::Write(*document, true);
}

void WriteScriptLog(const CTimeline& timeline, const char* fileName) {
    // The text is built before the file is opened, since opening with "w" empties an earlier log.
    std::string text = BuildScriptLog(timeline);
    FILE* file = std::fopen(fileName, "w");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}
