// What every effect draws with: quad templates, sprite quads turned to the camera, alpha bytes, textures
// made by name, grey materials, render targets and a camera placed at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

// Diffuse, ambient, emissive and specular all (1, v, v, v); specular level and power 0.
void SetGreyMaterial(CRenderDevice* device, float level);

// Stage 0 colour = texture x diffuse.
void SetStageColorTextureDiffuse(CRenderDevice* device);

// The blends effects draw with, by name: the source and destination factors they stand for.
enum class BlendPreset {
    Additive,       // one, one: light adds up
    Alpha,          // source alpha, inverse source alpha: the usual see-through
    AlphaAdditive,  // source alpha, one: light added in proportion to its alpha
    Premultiplied,  // one, inverse source alpha: a colour already weighted by its alpha
};
// Sets the source factor, then the destination factor; blending itself is switched on apart.
void SetBlend(CRenderDevice* device, BlendPreset preset);

// The usual end of an effect's drawing: stage 0 alpha off, lighting and blending off, matrices back.
void StandardRestore(CRenderDevice* device);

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
