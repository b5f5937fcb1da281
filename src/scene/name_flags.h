// The name-flag table: suffixes in mesh names (or user-property switches) that set a mesh's flags.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class CMeshe;

struct NameFlagEntry {
    const char* suffix;  // ".NoCull"
    uint32_t bits;
    bool keepsBatchable;
    void (*handler)(CMeshe* meshe);  // called instead of setting bits
};

std::span<const NameFlagEntry> NameFlagTable();

// Flags, batching, alpha stage and skinning set-up of one mesh from its name and user properties.
void ParseNameFlags(CMeshe* meshe);

// The number after `marker` in a name ("%d" of the text up to the next "." or the end); false when
// the marker is missing or no number follows it.
bool ReadNameNumber(const std::string& name, const char* marker, int* value);
