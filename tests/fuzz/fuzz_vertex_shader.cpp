// Fuzzes the vs.1.x token reader; whatever it accepts must translate without trouble.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/vertex_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VertexShaderProgram program;
    std::string error;
    if (!ReadVertexShader(data, size, &program, &error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    std::string glsl = TranslateVertexShaderToGlsl(program);
    if (glsl.find("gl_Position") == std::string::npos) __builtin_trap();
    return 0;
}
