// The bundled show's songs as module files: "part1", "part2", "part3".
#pragma once

#include <cstdint>
#include <vector>

// The module's bytes; empty for an unknown name.
std::vector<uint8_t> ComposeSong(const char* name);
