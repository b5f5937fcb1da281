// Quads turned to face the viewer: the rotation that undoes the device's view, applied per corner.
#pragma once

#include <array>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "render/device.h"

using Quad = std::array<RenderVertex, 4>;

// Sprites: CameraFacing is the transpose of the rotation part of the device's view; FaceCamera turns each
// corner of the quad by it and moves it to the position, so the quad faces the viewer.
Matrix16 CameraFacing(const CRenderDevice* device);
void FaceCamera(Quad& quad, const Matrix16& facing, const Vector3& position);

// Six vertices (two triangles) of a band `width` wide around the segment a-b, turned towards the eye.
// A segment seen end-on has no side to turn to and becomes a degenerate band.
void SegmentBand(const Vector3& a, const Vector3& b, const Vector3& eye, float width, uint32_t color, RenderVertex* out);
