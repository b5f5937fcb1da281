// What layers and scene modifiers share: quad templates, random draws, stage states, textures and sprites.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "render/device.h"

class CTexture;

using Quad = std::array<RenderVertex, 4>;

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
// U = R / 32768, 0 <= U < 1.
float RandomUnit();
// R mod 1000.
int Random1000();

// Stage 0 colour = texture x diffuse.
void SetStageColorTextureDiffuse(CRenderDevice* device);

// Only the low 8 bits of an alpha count; keeps out-of-range floats from overflowing the conversion.
int AlphaByte(float alpha);

// Places the alpha byte over the colour's red, green and blue (only its low 8 bits count).
inline uint32_t WithAlpha(uint32_t color, int alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | (color & 0x00FFFFFF);
}

// A texture made by the device, with an alpha map when one is named, then loaded. A load that
// answers false leaves the texture empty: the layer draws without an image.
CTexture* MakeLayerTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap);

// Sprites: CameraFacing is the transpose of the rotation part of the device's view; FaceCamera turns each
// corner of the quad by it and moves it to the position, so the quad faces the viewer.
Matrix16 CameraFacing(const CRenderDevice* device);
void FaceCamera(Quad& quad, const Matrix16& facing, const Vector3& position);
