// The fragment half of the OpenGL ES module's generated programs: the texture stages, specular add, fog
// and alpha test of the state record as GLSL ES 3.00, chosen by a compact key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/device_state.h"

namespace gles_module {

enum class StageTexture : uint8_t { kNone = 0, k2D = 1, kCube = 2 };

// What the fragment text depends on. Everything else (texture factor, fog colour and range, alpha
// reference) is a uniform. Built only when a state it reads changed.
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
// or -1 without the test, reference 0..1). The fog and alpha-test bits of the flags are not read.
std::string FragmentSource(const FragmentKey& key);

}  // namespace gles_module
