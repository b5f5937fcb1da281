// ScriptLog.html: what the player understood of the script, as an XML document.
#pragma once

#include <string>

class CTimeline;

// The document text (indented XML).
std::string BuildScriptLog(const CTimeline& timeline);
// Written once after loading; a file that cannot be created is skipped.
void WriteScriptLog(const CTimeline& timeline, const char* fileName);
