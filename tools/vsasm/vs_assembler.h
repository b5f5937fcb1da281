// Assembles vs.1.0 / vs.1.1 vertex shader source into the token stream the engine's shader loader reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VsAssemblyError {
    int line = 0;          // 1-based
    std::string text;      // the line as written
    std::string message;
};

// Source: a "vs.1.0" or "vs.1.1" line first, then one instruction per line; ";" and "//" start comments.
// False with the first error; the tokens are complete only on success.
bool AssembleVertexShader(const std::string& source, std::vector<uint8_t>* bytes, VsAssemblyError* error);
