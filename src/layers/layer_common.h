// What the layer effects share: quad templates, random draws, AlphaType states, materials, matrices, textures.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/math/matrix.h"
#include "render/camera_facing.h"
#include "render/device.h"
#include "render/texture.h"

class CLayer;
class CParamObject;
class CTexture;

// Four-vertex triangle strips: z 0, normal 0, opaque white, second texture pair 0.
// unit: +-0.5 with texture coordinates 0..1; inset: +-0.5 stopping 0.002 short of the texture edges;
// double: +-1 with the inset coordinates mirrored in u.
const Quad& UnitQuad();
const Quad& InsetQuad();
const Quad& DoubleQuad();

// Replaces each x by x * xScale + xOffset and y by y * yScale + yOffset (done once, at Init).
void ScaleQuad(Quad& quad, float xScale, float yScale, float xOffset, float yOffset);

// One draw of the engine's pseudo-random generator, 0..32767.
int LayerRandom();
// A layer's name until the script gives one: "<label> [<hex>]", the number one LayerRandom draw.
std::string DefaultLayerName(const char* label);
// U = R / 32768, 0 <= U < 1.
float RandomUnit();
// R mod 1000.
int Random1000();

// Diffuse, ambient, emissive and specular all (1, v, v, v); specular level and power 0.
void SetGreyMaterial(CRenderDevice* device, float level);

// AlphaType 0 (blended by texture x diffuse alpha) and 1 (additive, lit); other values set nothing.
void ApplyAlphaTypeStates(CRenderDevice* device, int alphaType);

// The usual end of a layer's drawing: stage 0 alpha off, lighting and blending off, matrices back.
void StandardRestore(CRenderDevice* device);

// Stage 0 colour = texture x diffuse.
void SetStageColorTextureDiffuse(CRenderDevice* device);

// Only the low 8 bits of an alpha count; keeps out-of-range floats from overflowing the conversion.
int AlphaByte(float alpha);

// Places the alpha byte over the colour's red, green and blue (only its low 8 bits count).
inline uint32_t WithAlpha(uint32_t color, int alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | (color & 0x00FFFFFF);
}

// A texture made by the device, with an alpha map when one is named, then loaded (see MakeTexture).
inline CTexture* MakeLayerTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap) {
    return MakeTexture(device, file, alphaMap);
}

// Shake: the angle rotation of three angles U * vibration, then a translation of
// 0.1 * vibration * sin(2 pi U) on each axis (each U a separate draw).
Matrix16 VibrationWorld(float vibration);

// Camera at eye looking at the origin, applied at once.
void ApplyLayerCamera(CRenderDevice* device, float eyeX, float eyeY, float eyeZ, float fov, float nearPlane,
                      float farPlane, float roll = 0.0f);

// Accessor parameters: floats read with "%f" and printed with "%.2f", integers read with "%i",
// text copied as is.
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, float* field);
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, int32_t* field);
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, std::string* field);

// Every element a layer keeps or draws per frame from a script count stays below this.
constexpr int kMaxLayerElements = 65536;

// A count from the script as the layer uses it: zero or negative gives none, a count above
// kMaxLayerElements stops the show with a message naming the layer and the parameter.
int BoundedCount(const CLayer& layer, const char* parameter, int32_t value);

// An Effect value picks a row of the layer's table of drawing functions; a number outside the table
// logs a warning and keeps the effect in force. Always accepted (answers true).
template <class Layer, typename Function, size_t N>
bool SelectEffectOrKeep(const Layer& layer, const std::string& value, const Function (&table)[N], int* effect,
                        Function* draw) {
    int chosen = 0;
    std::sscanf(value.c_str(), "%i", &chosen);
    if (chosen < 0 || chosen >= static_cast<int>(std::size(table))) {
        LogPrint("Warning : %s has no Effect %d, it keeps Effect %d", layer.Describe().c_str(), chosen, *effect);
        return true;
    }
    *effect = chosen;
    *draw = table[chosen];
    return true;
}
