// What the scene modifiers and the layers above them share: quad templates, random draws, sprite quads
// turned to the camera, alpha bytes, textures made by name, grey materials and Effect tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "render/camera_facing.h"
#include "render/device.h"
#include "render/texture.h"

class CTexture;


// Four-vertex triangle strips: z 0, normal 0, opaque white, second texture pair 0.
// unit: +-0.5 with texture coordinates 0..1; inset: +-0.5 stopping 0.002 short of the texture edges;
// double: +-1 with the inset coordinates mirrored in u.
const Quad& UnitQuad();
const Quad& InsetQuad();
const Quad& DoubleQuad();

// Replaces each x by x * xScale + xOffset and y by y * yScale + yOffset (done once, at Init).
void ScaleQuad(Quad& quad, float xScale, float yScale, float xOffset, float yOffset);

// Only the low 8 bits of an alpha count; keeps out-of-range floats from overflowing the conversion.
int AlphaByte(float alpha);

// Places the alpha byte over the colour's red, green and blue (only its low 8 bits count).
inline uint32_t WithAlpha(uint32_t color, int alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | (color & 0x00FFFFFF);
}

// One draw of the engine's pseudo-random generator, 0..32767.
int LayerRandom();
// U = R / 32768, 0 <= U < 1.
float RandomUnit();
// R mod 1000.
int Random1000();

// Diffuse, ambient, emissive and specular all (1, v, v, v); specular level and power 0.
void SetGreyMaterial(CRenderDevice* device, float level);

// Stage 0 colour = texture x diffuse.
void SetStageColorTextureDiffuse(CRenderDevice* device);

// A square render target of the size, made by the device and not shared with any other.
CTexture* MakeRenderTarget(CRenderDevice* device, int size);

// A texture made by the device, with an alpha map when one is named, then loaded. A load that
// answers false leaves the texture empty: the effect draws without an image.
inline CTexture* MakeLayerTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap) {
    return MakeTexture(device, file, alphaMap);
}

// Camera at eye looking at the origin, applied at once.
void ApplyLayerCamera(CRenderDevice* device, float eyeX, float eyeY, float eyeZ, float fov, float nearPlane,
                      float farPlane, float roll = 0.0f);
// Camera at eye looking at target, applied at once.
void ApplyLayerCamera(CRenderDevice* device, const Vector3& eye, const Vector3& target, float fov, float nearPlane,
                      float farPlane, float roll = 0.0f);

// An Effect value picks a row of the effect's table of drawing functions; a number outside the table
// logs a warning and keeps the effect in force (answers false then).
template <class Effect, typename Function, size_t N>
bool SelectEffectOrKeep(const Effect& effect, int chosen, const Function (&table)[N], int* number, Function* draw) {
    if (chosen < 0 || chosen >= static_cast<int>(N)) {
        LogPrint("Warning : %s has no Effect %d, it keeps Effect %d", effect.Describe().c_str(), chosen, *number);
        return false;
    }
    *number = chosen;
    *draw = table[chosen];
    return true;
}

// The same from the script's text; always accepted (answers true).
template <class Effect, typename Function, size_t N>
bool SelectEffectOrKeep(const Effect& effect, const std::string& value, const Function (&table)[N], int* number,
                        Function* draw) {
    int chosen = 0;
    std::sscanf(value.c_str(), "%i", &chosen);
    SelectEffectOrKeep(effect, chosen, table, number, draw);
    return true;
}
