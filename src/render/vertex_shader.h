// Reads compiled vertex shaders (vs.1.0 / vs.1.1 token streams) into instructions, checking every token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ShaderRegister : uint8_t {
    kTemp = 0,        // r0..r11
    kInput = 1,       // v0..v15
    kConstant = 2,    // c0..c95
    kAddress = 3,     // a0
    kRasterOut = 4,   // oPos, oFog, oPts
    kAttributeOut = 5,  // oD0, oD1
    kTextureOut = 6,  // oT0..oT7
};

enum ShaderOpcode : uint16_t {
    kOpNop = 0, kOpMov = 1, kOpAdd = 2, kOpSub = 3, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7,
    kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14, kOpLog = 15,
    kOpLit = 16, kOpDst = 17, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22, kOpM3x3 = 23,
    kOpM3x2 = 24, kOpExpp = 78, kOpLogp = 79,
};

struct ShaderOperand {
    ShaderRegister type = ShaderRegister::kTemp;
    int index = 0;
    uint8_t writeMask = 0xF;     // destination: bit 0 x .. bit 3 w
    uint8_t swizzle[4] = {0, 1, 2, 3};  // source: component per lane
    bool negate = false;
    bool relative = false;       // source: c[a0.x + index]
};

struct ShaderInstruction {
    ShaderOpcode opcode = kOpNop;
    ShaderOperand destination;
    std::vector<ShaderOperand> sources;
};

struct VertexShaderProgram {
    int minorVersion = 1;
    std::vector<ShaderInstruction> instructions;
};

// Register limits of vs.1.1.
constexpr int kShaderTemps = 12;
constexpr int kShaderInputs = 16;
constexpr int kShaderConstants = 96;
constexpr int kShaderTextureOuts = 8;

// False with a message for anything that is not a well-formed vs.1.x stream; never reads past `size`.
bool ReadVertexShader(const uint8_t* data, size_t size, VertexShaderProgram* program, std::string* error);
enum class GlslDialect {
    kDesktop120,  // GLSL 1.20 for the compatibility profile: built-in attributes and outputs
    kEs300,       // GLSL ES 3.00: the attributes and outputs of EsVertexInterface
};
// Shader text for a program read above; inputs follow the RenderVertex layout. `flat` (ES only) makes the
// colours flat-shaded outputs.
std::string TranslateVertexShaderToGlsl(const VertexShaderProgram& program,
                                        GlslDialect dialect = GlslDialect::kDesktop120, bool flat = false);
// The attributes (RenderVertex: aPosition, aNormal, aColor as B,G,R,A bytes, aTexCoord0, aTexCoord1) and
// outputs (vDiffuse, vSpecular, vTexCoord0..7, vFog) every OpenGL ES vertex program of the player has.
std::string EsVertexInterface(bool flat);

// Reads a shader file through the file system with the device's messages: "VertexShader : Failed to open
// file %s", "Failed to allocate memory to load shader %s" (empty file), "Failed to create shader %s (%s)".
VertexShaderProgram LoadVertexShaderFile(const char* fileName);
