// The fragment half of the OpenGL ES module's generated programs: the texture stages, specular add, fog
// and alpha test of the state record as GLSL ES 3.00, chosen by a compact key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gl_vertex_program.h"
#include "render/device_state.h"

namespace gles_module {

enum class StageTexture : uint8_t { kNone = 0, k2D = 1, kCube = 2 };

// What the fragment text depends on. Everything else (texture factor, fog mode, colour and range, alpha
// function and reference) is a uniform.
struct FragmentKey {
    // 16 bits per stage: colour op, its two arguments, alpha op, its two arguments, texture kind.
    uint64_t stages[2] = {0, 0};
    // Bits 0-3 stage count, 4 alpha test, 5-7 alpha function, 8 fog, 9-10 fog mode, 11 specular add,
    // 12 flat, 13 point sprite coordinates.
    uint32_t flags = 0;

    void SetStage(int index, const TextureStageState& stage, StageTexture texture);
    int StageCount() const { return static_cast<int>(flags & 0xF); }
    bool operator==(const FragmentKey& other) const {
        return stages[0] == other.stages[0] && stages[1] == other.stages[1] && flags == other.flags;
    }
};

struct FragmentOptions {
    int stageCount = 0;
    bool alphaTest = false;
    CompareFunc alphaFunc = kCompareAlways;
    bool fog = false;
    int fogMode = kFogLinear;
    bool specularAdd = false;
    bool flat = false;
    bool pointSprite = false;
};
uint32_t PackFragmentFlags(const FragmentOptions& options);

// GLSL ES 3.00 fragment text. Samplers `stage0`..`stage7` on units 0..7; uniforms `textureFactor`,
// `fogColor`, `fogRange` (start, end, density, fog mode or -1 without fog) and `alphaTest` (compare function
// or -1 without the test, reference 0..1). Only the fog and alpha-test bits of the flags, not their mode and
// function bits, are read: without them the program has no fog or no alpha test.
std::string FragmentSource(const FragmentKey& key);

// The key of the generated vertex program the device asks for, and the program it stands for.
uint32_t GeneratedVertexKey(bool lighting, uint8_t environmentStages, bool flat);
gl_module::VertexProgramKey GeneratedVertexProgram(uint32_t key);

// ---- program lists ----
// A show may carry a list of the programs it draws with, one a line, which the module compiles while the
// show loads. A line reads `gles<version> <stages 0-3> <stages 4-7> <flags> <vertex key> [<vs.1.1 file>]`,
// the keys in hexadecimal digits of their full width; `#` starts a comment line.

// Grows whenever what a key's bits mean, or the text they make, changes: lines of another version are left
// unread.
constexpr int kProgramKeyVersion = 2;
// What a list may hold: larger lists, longer lines, more programs are not read beyond.
constexpr size_t kMaxProgramListBytes = size_t{1} << 20;
constexpr size_t kMaxProgramListLine = 512;
constexpr size_t kMaxListedPrograms = 4096;

struct ListedProgram {
    FragmentKey fragment;
    uint32_t vertex = 0;  // the generated vertex program's key, or with a shader 1 when flat-shaded
    std::string shader;   // the vs.1.1 file the vertex half comes from; empty for a generated one
    bool operator==(const ListedProgram& other) const {
        return fragment == other.fragment && vertex == other.vertex && shader == other.shader;
    }
};

// Whether the device could ask for this program: keys out of the generator's reach are never compiled.
// The reason in `why` when not.
bool IsReachableProgram(const ListedProgram& program, std::string* why);

// One line of a list, without its line end.
std::string ProgramListLine(const ListedProgram& program);

struct ProgramList {
    std::vector<ListedProgram> programs;
    int ignored = 0;       // lines left out
    std::string problem;   // empty, or what was left out and why (the first such line's number and fault)
};
// Reads a list; never fails: what cannot be used is counted and left out.
ProgramList ReadProgramList(std::string_view text);

}  // namespace gles_module
