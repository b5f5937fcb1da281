// vs.1.x token streams: a checked reader and the translation to GLSL.
#include "render/vertex_shader.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "render/result_text.h"
#include "resources/file.h"

namespace {
// Turns a vs.1.x token stream into instructions, and those into GLSL text. ReadVertexShader walks
// the 32-bit tokens and refuses unknown opcodes and registers outside the header's limits, which
// lets TranslateVertexShaderToGlsl index sources and name registers without checking again. The
// translator declares the Direct3D registers as GLSL variables, passes each result through the
// scratch vector t, and copies the output registers to the dialect's own outputs at the end.
// LoadVertexShaderFile feeds the reader from the file system and turns its failures into user
// errors.
constexpr uint32_t kEndToken = 0x0000FFFF;
constexpr uint32_t kCommentOpcode = 0xFFFE;

// Gives the number of source tokens that follow the destination, which is how the reader finds the
// next instruction. -1 means no parameters at all and -2 an unknown opcode. The matrix opcodes
// count 2 because the stream names just the first row's register. A new opcode needs a case here
// and one in the translator, whose default skips the instruction.
int SourceCount(uint16_t opcode) {
    switch (opcode) {
    case kOpNop: return -1;  // no destination either
    case kOpMov: case kOpRcp: case kOpRsq: case kOpExp: case kOpLog: case kOpLit: case kOpFrc:
    case kOpExpp: case kOpLogp: return 1;
    case kOpAdd: case kOpSub: case kOpMul: case kOpDp3: case kOpDp4: case kOpMin: case kOpMax:
    case kOpSlt: case kOpSge: case kOpDst: case kOpM4x4: case kOpM4x3: case kOpM3x4: case kOpM3x3:
    case kOpM3x2: return 2;
    case kOpMad: return 3;
    default: return -2;
    }
}

// Returns false so that callers can report and leave in one statement. The format must take
// exactly two unsigned values, which is why the offset is narrowed to match %u. A null error drops
// the message but still fails.
bool Fail(std::string* error, const char* format, unsigned value, size_t offset) {
    char text[160];
    std::snprintf(text, sizeof(text), format, value, static_cast<unsigned>(offset));
    if (error) *error = text;
    return false;
}

// A limit of 0 refuses a register type in that direction: inputs and constants cannot be written,
// and the three output types cannot be read. Temporaries and a0 pass both ways.
bool CheckRegister(const ShaderOperand& operand, bool destination, std::string* error, size_t offset) {
    int limit = 0;
    switch (operand.type) {
    case ShaderRegister::kTemp: limit = kShaderTemps; break;
    case ShaderRegister::kInput: limit = destination ? 0 : kShaderInputs; break;
    case ShaderRegister::kConstant: limit = destination ? 0 : kShaderConstants; break;
    case ShaderRegister::kAddress: limit = 1; break;
    case ShaderRegister::kRasterOut: limit = destination ? 3 : 0; break;
    case ShaderRegister::kAttributeOut: limit = destination ? 2 : 0; break;
    case ShaderRegister::kTextureOut: limit = destination ? kShaderTextureOuts : 0; break;
    }
    if (operand.index < 0 || operand.index >= limit)
        return Fail(error, "invalid register (type %u) at token %u", static_cast<unsigned>(operand.type), offset);
    return true;
}
}  // namespace

// The program must not be null, but error may be. After a failure the program can hold the
// instructions decoded so far, so its contents count only when the result is true.
bool ReadVertexShader(const uint8_t* data, size_t size, VertexShaderProgram* program, std::string* error) {
    // Eight bytes is the shortest stream, one version token and one end token.
    if (!data || size < 8 || size % 4 != 0) return Fail(error, "shader size %u is not a whole token stream%u", static_cast<unsigned>(size), 0);
    size_t count = size / 4;
    // Copying the bytes allows data to start at an address that is not a multiple of 4. Tokens are
    // taken in the machine's own byte order.
    auto token = [data](size_t i) {
        uint32_t value;
        std::memcpy(&value, data + i * 4, 4);
        return value;
    };
    uint32_t version = token(0);
    // Only 0xFFFE0100 and 0xFFFE0101 pass: the upper half marks a vertex shader, the next byte is
    // the major version and the last one the minor.
    if ((version & 0xFFFF0000u) != 0xFFFE0000u || (version & 0xFF00u) != 0x0100u || (version & 0xFFu) > 1)
        return Fail(error, "unsupported version token 0x%08X at token %u", version, 0);
    program->minorVersion = static_cast<int>(version & 0xFF);
    program->instructions.clear();
    size_t i = 1;
    while (i < count) {
        uint32_t word = token(i);
        // The only successful way out. Tokens behind the end token are not looked at.
        if (word == kEndToken) return true;
        uint16_t opcode = static_cast<uint16_t>(word & 0xFFFF);
        // Comments are skipped before the test of bit 31, since that bit is not part of their
        // length and must not make them look like parameters.
        if (opcode == kCommentOpcode) {
            size_t length = (word >> 16) & 0x7FFF;
            // i is below count here, so the subtraction cannot wrap. With count 10 and i 4, a
            // comment may hold at most 5 tokens.
            if (length > count - i - 1) return Fail(error, "comment of %u tokens runs past the end (token %u)", static_cast<unsigned>(length), i);
            i += 1 + length;
            continue;
        }
        // Bit 31 is set on parameter tokens and clear on instructions, so finding it here means
        // the stream and the source counts have lost step.
        if (word & 0x80000000u) return Fail(error, "parameter token 0x%08X where an instruction was expected (token %u)", word, i);
        int sources = SourceCount(opcode);
        if (sources == -2) return Fail(error, "unknown instruction %u at token %u", opcode, i);
        ShaderInstruction instruction;
        instruction.opcode = static_cast<ShaderOpcode>(opcode);
        // Keeps the instruction's own position for the messages while i moves on through its
        // parameters.
        size_t start = i++;
        if (sources == -1) {
            program->instructions.push_back(instruction);
            continue;
        }
        // One check covers the destination and all the sources, so the token reads below need none
        // of their own. A mad needs 4 more tokens; at the very end count - i is 0 and the test
        // still holds.
        if (count - i < static_cast<size_t>(sources) + 1) return Fail(error, "instruction %u at token %u is cut short", opcode, start);
        uint32_t dst = token(i++);
        if (!(dst & 0x80000000u)) return Fail(error, "bad destination token 0x%08X (instruction at %u)", dst, start);
        // Example: 0xC00F0000 gives type 4, index 0 and mask 15, which is all four lanes of oPos.
        instruction.destination.type = static_cast<ShaderRegister>((dst >> 28) & 7);
        instruction.destination.index = static_cast<int>(dst & 0x7FF);
        instruction.destination.writeMask = static_cast<uint8_t>((dst >> 16) & 0xF);
        // Three bits can also give type 7, which has no enum value. It gets a message with the raw
        // token, while for the other types CheckRegister has already filled in the error.
        if (static_cast<int>(instruction.destination.type) > 6 || !CheckRegister(instruction.destination, true, error, start)) {
            if (static_cast<int>(instruction.destination.type) > 6) return Fail(error, "bad destination token 0x%08X (instruction at %u)", dst, start);
            return false;
        }
        for (int s = 0; s < sources; ++s) {
            uint32_t src = token(i++);
            if (!(src & 0x80000000u)) return Fail(error, "bad source token 0x%08X (instruction at %u)", src, start);
            ShaderOperand operand;
            operand.type = static_cast<ShaderRegister>((src >> 28) & 7);
            operand.index = static_cast<int>(src & 0x7FF);
            // Two bits per lane, x lowest. In 0x90E40000 the swizzle byte is 0xE4, which reads 0,
            // 1, 2, 3 from the low end, so the operand is v0.xyzw.
            for (int lane = 0; lane < 4; ++lane) operand.swizzle[lane] = static_cast<uint8_t>((src >> (16 + lane * 2)) & 3);
            uint32_t modifier = (src >> 24) & 0xF;
            // Just plain (0) and negated (1) sources are translated; other modifiers are refused
            // here rather than silently ignored.
            if (modifier > 1) return Fail(error, "unsupported source modifier %u (instruction at %u)", modifier, start);
            operand.negate = modifier == 1;
            operand.relative = (src >> 13) & 1;
            if (static_cast<int>(operand.type) > 6) return Fail(error, "bad source token 0x%08X (instruction at %u)", src, start);
            // RegisterName writes the a0 index for constants alone, so on another register type
            // the flag would be lost without this check.
            if (operand.relative && operand.type != ShaderRegister::kConstant)
                return Fail(error, "relative addressing outside constants (instruction at %u)%u", static_cast<unsigned>(start), 0);
            // For a relative operand this checks only the fixed part of the index. The sum with
            // a0.x is known only when the shader runs, and the generated code clamps it.
            if (!CheckRegister(operand, false, error, start)) return false;
            instruction.sources.push_back(operand);
        }
        if (opcode >= kOpM4x4 && opcode <= kOpM3x2) {
            // The matrix rows follow the named register: every one of them must exist.
            int rows = opcode == kOpM4x4 || opcode == kOpM3x4 ? 4 : opcode == kOpM3x2 ? 2 : 3;
            ShaderOperand last = instruction.sources[1];
            // Checking the last row is enough because the rows are consecutive. An m4x4 at c92
            // ends at c95 and passes; at c93 it would end at c96 and is refused.
            last.index += rows - 1;
            if (!CheckRegister(last, false, error, start)) return false;
        }
        program->instructions.push_back(instruction);
    }
    // Reached when the tokens run out: a stream without an end token is refused even if each
    // instruction in it was good.
    return Fail(error, "no end token in %u tokens%u", static_cast<unsigned>(count), 0);
}

namespace {
// The names must match the variables declared by the translator. A relative constant is clamped to
// the array, so with a0.x at 90, c[a0.x + 10] reads c[95] instead of running past the end.
std::string RegisterName(const ShaderOperand& operand) {
    char text[48];
    switch (operand.type) {
    case ShaderRegister::kTemp: std::snprintf(text, sizeof(text), "r%d", operand.index); break;
    case ShaderRegister::kInput: std::snprintf(text, sizeof(text), "v%d", operand.index); break;
    case ShaderRegister::kConstant:
        if (operand.relative)
            std::snprintf(text, sizeof(text), "c[clamp(int(a0.x) + %d, 0, %d)]", operand.index, kShaderConstants - 1);
        else
            std::snprintf(text, sizeof(text), "c[%d]", operand.index);
        break;
    case ShaderRegister::kAddress: std::snprintf(text, sizeof(text), "a0"); break;
    case ShaderRegister::kRasterOut:
        std::snprintf(text, sizeof(text), "%s", operand.index == 0 ? "oPos" : operand.index == 1 ? "oFog" : "oPts");
        break;
    case ShaderRegister::kAttributeOut: std::snprintf(text, sizeof(text), "oD%d", operand.index); break;
    case ShaderRegister::kTextureOut: std::snprintf(text, sizeof(text), "oT%d", operand.index); break;
    }
    return text;
}

// The offset picks a later matrix row, starting from the named register. The swizzle is written
// out even when it is plain xyzw, so the text is always a four-lane value and callers can append
// .w or .xyz to it.
std::string Source(const ShaderOperand& operand, int offset = 0) {
    ShaderOperand shifted = operand;
    shifted.index += offset;
    std::string text = RegisterName(shifted);
    static const char kLanes[] = "xyzw";
    text += ".";
    for (int lane = 0; lane < 4; ++lane) text += kLanes[operand.swizzle[lane]];
    // The parentheses keep a negated operand whole when a caller appends a lane or puts it behind
    // an operator: (-r0.xxxx).w.
    return operand.negate ? "(-" + text + ")" : text;
}

// Lanes come out in x to w order, so mask 9 gives xw. Mask 0 gives an empty string, which the
// translator must catch because a bare dot is not valid GLSL.
std::string Mask(uint8_t mask) {
    std::string text;
    static const char kLanes[] = "xyzw";
    for (int lane = 0; lane < 4; ++lane)
        if (mask & (1 << lane)) text += kLanes[lane];
    return text;
}
}  // namespace

// Expects a program accepted by ReadVertexShader: it indexes the sources by opcode without looking
// at their number.
std::string TranslateVertexShaderToGlsl(const VertexShaderProgram& program, GlslDialect dialect, bool flat) {
    const bool es = dialect == GlslDialect::kEs300;
    // GLSL wants the version directive before any other code, so the ES interface is added after
    // it.
    std::string out = es ? std::string("#version 300 es\n") + EsVertexInterface(flat) : "#version 120\n";
    // The array length has to stay equal to kShaderConstants, which bounds both the reader's check
    // and the clamp in RegisterName.
    out +=
        "uniform vec4 c[96];\n"
        "void main() {\n";
    // ES receives colour bytes as B, G, R, A, so zyxw puts red back into x. The vec3 and vec2
    // attributes are widened with w at 1, which a position needs for a matrix's translation to
    // take effect.
    out += es ? "  vec4 v0 = vec4(aPosition, 1.0); vec4 v1 = vec4(aNormal, 1.0); vec4 v2 = aColor.zyxw;\n"
                "  vec4 v3 = vec4(aTexCoord0, 0.0, 1.0); vec4 v4 = vec4(aTexCoord1, 0.0, 1.0);\n"
              : "  vec4 v0 = gl_Vertex; vec4 v1 = vec4(gl_Normal, 1.0); vec4 v2 = gl_Color;\n"
                "  vec4 v3 = gl_MultiTexCoord0; vec4 v4 = gl_MultiTexCoord1;\n";
    // Each register the reader can accept is declared with a starting value, so a shader that
    // reads one it never wrote still compiles and gets a known result. An unwritten oD0 shows as
    // white, oD1 as black and the fog factor as 1.
    out +=
        "  vec4 v5 = vec4(0.0), v6 = vec4(0.0), v7 = vec4(0.0), v8 = vec4(0.0), v9 = vec4(0.0), v10 = vec4(0.0);\n"
        "  vec4 v11 = vec4(0.0), v12 = vec4(0.0), v13 = vec4(0.0), v14 = vec4(0.0), v15 = vec4(0.0);\n"
        "  vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0), r3 = vec4(0.0), r4 = vec4(0.0), r5 = vec4(0.0);\n"
        "  vec4 r6 = vec4(0.0), r7 = vec4(0.0), r8 = vec4(0.0), r9 = vec4(0.0), r10 = vec4(0.0), r11 = vec4(0.0);\n"
        "  vec4 a0 = vec4(0.0);\n"
        "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0), oPts = vec4(1.0);\n"
        "  vec4 oD0 = vec4(1.0), oD1 = vec4(0.0);\n"
        "  vec4 oT0 = vec4(0.0), oT1 = vec4(0.0), oT2 = vec4(0.0), oT3 = vec4(0.0);\n"
        "  vec4 oT4 = vec4(0.0), oT5 = vec4(0.0), oT6 = vec4(0.0), oT7 = vec4(0.0);\n"
        "  vec4 t;\n";
    for (const ShaderInstruction& in : program.instructions) {
        if (in.opcode == kOpNop) continue;
        const auto& s = in.sources;
        std::string value;
        switch (in.opcode) {
        // RegisterName applies int() to a0.x, which cuts toward zero, so the rounding has to
        // happen here: -0.5 must become -1, not 0.
        case kOpMov:
            // vs.1.1 moves into the address register rounding down.
            value = in.destination.type == ShaderRegister::kAddress ? "floor(" + Source(s[0]) + ")" : Source(s[0]);
            break;
        case kOpAdd: value = Source(s[0]) + " + " + Source(s[1]); break;
        case kOpSub: value = Source(s[0]) + " - " + Source(s[1]); break;
        case kOpMad: value = Source(s[0]) + " * " + Source(s[1]) + " + " + Source(s[2]); break;
        case kOpMul: value = Source(s[0]) + " * " + Source(s[1]); break;
        // The scalar instructions read the last lane after the swizzle and spread the result over
        // all four. For a source r1.xxxx, .w is therefore r1.x.
        case kOpRcp: value = "vec4(1.0 / " + Source(s[0]) + ".w)"; break;
        // abs comes first because inversesqrt is undefined for negative input; log below guards
        // log2 in the same way.
        case kOpRsq: value = "vec4(inversesqrt(abs(" + Source(s[0]) + ".w)))"; break;
        case kOpDp3: value = "vec4(dot(" + Source(s[0]) + ".xyz, " + Source(s[1]) + ".xyz))"; break;
        case kOpDp4: value = "vec4(dot(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        case kOpMin: value = "min(" + Source(s[0]) + ", " + Source(s[1]) + ")"; break;
        case kOpMax: value = "max(" + Source(s[0]) + ", " + Source(s[1]) + ")"; break;
        // The comparison gives four booleans, which the vec4 constructor turns into 1.0 or 0.0 per
        // lane.
        case kOpSlt: value = "vec4(lessThan(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        case kOpSge: value = "vec4(greaterThanEqual(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        case kOpExp: case kOpExpp: value = "vec4(exp2(" + Source(s[0]) + ".w))"; break;
        case kOpLog: case kOpLogp: value = "vec4(log2(abs(" + Source(s[0]) + ".w)))"; break;
        case kOpFrc: value = "fract(" + Source(s[0]) + ")"; break;
        // Takes x as the diffuse term, y as the specular base and w as the exponent. (0.5, 0.5, 0,
        // 2) gives (1, 0.5, 0.25, 1); with x at or below 0, both middle lanes are 0. max keeps the
        // base out of the negative range, where pow is undefined.
        case kOpLit:
            value = "vec4(1.0, max(" + Source(s[0]) + ".x, 0.0), (" + Source(s[0]) + ".x > 0.0) ? pow(max(" +
                    Source(s[0]) + ".y, 0.0), clamp(" + Source(s[0]) + ".w, -128.0, 128.0)) : 0.0, 1.0)";
            break;
        // Builds a distance vector. For distance 2, sources with y and z at 4 in the first and y
        // and w at 0.5 in the second give (1, 2, 4, 0.5).
        case kOpDst:
            value = "vec4(1.0, " + Source(s[0]) + ".y * " + Source(s[1]) + ".y, " + Source(s[0]) + ".z, " +
                    Source(s[1]) + ".w)";
            break;
        // Each lane is a dot product with the next constant row, and lanes beyond the last row are
        // 0. An m3x2 at c4 uses c4.xyz and c5.xyz, then 0, 0. The row counts must agree with those
        // in ReadVertexShader, which checked the last row's register.
        case kOpM4x4: case kOpM4x3: case kOpM3x4: case kOpM3x3: case kOpM3x2: {
            bool three = in.opcode == kOpM3x4 || in.opcode == kOpM3x3 || in.opcode == kOpM3x2;
            int rows = in.opcode == kOpM4x4 || in.opcode == kOpM3x4 ? 4 : in.opcode == kOpM3x2 ? 2 : 3;
            value = "vec4(";
            for (int row = 0; row < 4; ++row) {
                if (row) value += ", ";
                if (row >= rows) {
                    value += "0.0";
                    continue;
                }
                value += three ? "dot(" + Source(s[0]) + ".xyz, " + Source(s[1], row) + ".xyz)"
                               : "dot(" + Source(s[0]) + ", " + Source(s[1], row) + ")";
            }
            value += ")";
            break;
        }
        default: continue;
        }
        std::string mask = Mask(in.destination.writeMask);
        // Nothing would be written, so the whole instruction is dropped.
        if (mask.empty()) continue;
        // The value is stored whole and then masked, so an expression of any shape can feed a
        // partial write: mask yw becomes r0.yw = t.yw, and x and z keep their old contents.
        out += "  t = " + value + ";\n";
        out += "  " + RegisterName(in.destination) + "." + mask + " = t." + mask + ";\n";
    }
    // Direct3D clip space keeps z in 0..w where OpenGL wants -w..w, and the module's render targets keep
    // their rows top-down, so y is mirrored as the fixed-function projection mirrors it. Direct3D reads
    // texture coordinates without a projective divide, so q is 1 whatever the shader left in w.
    out += "  gl_Position = vec4(oPos.x, -oPos.y, 2.0 * oPos.z - oPos.w, oPos.w);\n";
    // Both dialects clamp the colours to 0..1 and take fog and point size from the x lane; they
    // differ in the names and widths of the outputs.
    if (es) {
        out +=
            "  vDiffuse = clamp(oD0, 0.0, 1.0); vSpecular = clamp(oD1, 0.0, 1.0);\n"
            "  vTexCoord0 = oT0.xyz; vTexCoord1 = oT1.xyz; vTexCoord2 = oT2.xyz; vTexCoord3 = oT3.xyz;\n"
            "  vTexCoord4 = oT4.xyz; vTexCoord5 = oT5.xyz; vTexCoord6 = oT6.xyz; vTexCoord7 = oT7.xyz;\n"
            "  vFog = oFog.x; gl_PointSize = oPts.x;\n"
            "}\n";
        return out;
    }
    out +=
        "  gl_FrontColor = clamp(oD0, 0.0, 1.0); gl_FrontSecondaryColor = clamp(oD1, 0.0, 1.0);\n"
        "  gl_TexCoord[0] = vec4(oT0.xyz, 1.0); gl_TexCoord[1] = vec4(oT1.xyz, 1.0);\n"
        "  gl_TexCoord[2] = vec4(oT2.xyz, 1.0); gl_TexCoord[3] = vec4(oT3.xyz, 1.0);\n"
        "  gl_FogFragCoord = oFog.x; gl_PointSize = oPts.x;\n"
        "}\n";
    return out;
}

// Holds declarations only, with no version line, so it can be placed behind one. In ES 3.00 the
// fragment shader must declare the colours with the same flat qualifier or the program will not
// link. The names are those that TranslateVertexShaderToGlsl reads and assigns.
std::string EsVertexInterface(bool flat) {
    const std::string colour = flat ? "flat out vec4 " : "out vec4 ";
    return "in vec3 aPosition;\n"
           "in vec3 aNormal;\n"
           "in vec4 aColor;\n"
           "in vec2 aTexCoord0;\n"
           "in vec2 aTexCoord1;\n" +
           colour + "vDiffuse;\n" + colour + "vSpecular;\n" +
           "out vec3 vTexCoord0, vTexCoord1, vTexCoord2, vTexCoord3, vTexCoord4, vTexCoord5, vTexCoord6, vTexCoord7;\n"
           "out float vFog;\n";
}

VertexShaderProgram LoadVertexShaderFile(const char* fileName) {
    // Constructing a std::string from a null pointer is undefined, so null becomes an empty name.
    std::string name = fileName ? fileName : "";
    CFile file;
    if (!file.Open(name)) ThrowUserError("VertexShader : Failed to open file %s%s", name.c_str(), LeftOutArchivesNote().c_str());
    if (file.Size() == 0 || !file.Data()) ThrowUserError("Failed to allocate memory to load shader %s", name.c_str());
    VertexShaderProgram program;
    std::string error;
    // The reader's exact reason goes to the log, while the user error carries only the general
    // result text.
    if (!ReadVertexShader(file.Data(), file.Size(), &program, &error)) {
        LogPrint("Warning : vertex shader %s : %s", name.c_str(), error.c_str());
        ThrowUserError("Failed to create shader %s (%s)", name.c_str(), ResultText(kResultInvalidCall));
    }
    return program;
}
