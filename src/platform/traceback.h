// Symbols for program counters: function names (demangled), displacement, file and line where known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TracebackFrame {
    uint64_t address = 0;
    bool found = false;      // a symbol covers the address
    std::string symbol;      // demangled
    uint64_t displacement = 0;
    std::string file;        // empty when the line table does not know the address
    int line = 0;
};

// Looks up each address of this process. The first is the faulting instruction itself; the others are
// return addresses, looked up one byte earlier so that they name the call. False when the process's
// modules cannot be read at all (the frames are then left unfound).
bool LookUpFrames(const std::vector<uint64_t>& addresses, std::vector<TracebackFrame>& frames);
