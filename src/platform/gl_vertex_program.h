// Vertex programs generated from the module's lighting, fog and texture-coordinate states, for what
// fixed-function GL cannot express: light range, spot inner cone and falloff, fog by distance to the eye.
#pragma once

#include <cstdint>
#include <string>

#include "base/math/matrix.h"
#include "render/device_state.h"

namespace gl_module {

constexpr int kProgramLights = 8;

enum class ProgramLight : uint8_t { kOff = 0, kPoint = 1, kSpot = 2 };

// Everything that changes the program's text; the values (colours, positions, ranges) are uniforms.
struct VertexProgramKey {
    bool lighting = false;
    ProgramLight lights[kProgramLights] = {};
    bool fog = false;
    bool rangeFog = false;  // fog by distance to the eye rather than by depth
    uint8_t environmentStages = 0;  // bit per stage taking its coordinates from the reflection vector
    uint8_t textureUnits = 1;
    bool es = false;    // GLSL ES 3.00 with the player's own attributes and outputs (EsVertexInterface)
    bool flat = false;  // ES: flat-shaded colours

    uint32_t Pack() const;
};

// GLSL 1.20 (compatibility) text, or GLSL ES 3.00 with `key.es`, which also takes `worldView`,
// `projection` (clip-space fix included) and `normalMatrix` as uniforms and leaves the fog distance in
// vFog. Uniforms: per light i `lightPosition[i]` (eye space, range in w),
// `lightDirection[i]` (eye-space spot axis, falloff in w), `lightColor[i]`, `lightAttenuation[i]`
// (a0, a1, a2), `lightCone[i]` (cosines of half the inner and half the outer cone); `materialDiffuse`,
// `materialAmbient`, `materialSpecular`, `materialEmissive`, `materialPower`, `ambient`;
// `pointSize` (size, minimum) and `pointAttenuation` (a, b, c).
std::string VertexProgramSource(const VertexProgramKey& key);

// Hands the lights (in eye space under `view`), the material, the ambient colour and the point size and
// scale of the state record to a program made from VertexProgramSource; `height` is the viewport's.
void UploadLightingUniforms(unsigned int program, const DeviceState& state, const Matrix16& view, int height);

// Compiles the vertex shader text and links it alone into a program (a GL name); 0 when GL refuses
// either step, with GL's own words in `log`.
unsigned int LinkVertexProgram(const std::string& source, std::string* log);

}  // namespace gl_module
