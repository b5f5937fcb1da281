// 4x4 matrices in the render device's conventions: row vectors transformed as v x M, stored row by
// row, the translation in the fourth row, rotations turning clockwise when looking down their axis
// towards the origin (left-handed).
#pragma once

#include <array>

#include "base/math/vector.h"

using Matrix16 = std::array<float, 16>;

Matrix16 Identity();
// a x b: a applied first, then b.
Matrix16 Multiply(const Matrix16& a, const Matrix16& b);
Matrix16 Transpose(const Matrix16& m);
// False (and out untouched) when m has no inverse.
bool Inverse(const Matrix16& m, Matrix16* out);

Matrix16 Translation(float x, float y, float z);
Matrix16 Translation(const Vector3& offset);
Matrix16 Scaling(float x, float y, float z);
Matrix16 RotationX(float angle);
Matrix16 RotationY(float angle);
Matrix16 RotationZ(float angle);
// Turns by angle about axis (normalised here); a zero axis gives the identity.
Matrix16 RotationAxis(const Vector3& axis, float angle);
// The angle rotation the layers use for their three angles; with a1 = a2 = 0 it turns about z by a3.
Matrix16 AngleRotation(float a1, float a2, float a3);

// The view matrix of an eye looking at a target, turned by roll about the view axis (no up vector).
Matrix16 ViewMatrix(const Vector3& eye, const Vector3& target, float roll);
// The view matrix of an eye looking along a direction with an up vector (not parallel to it).
Matrix16 LookAlongMatrix(const Vector3& eye, const Vector3& direction, const Vector3& up);
// Perspective projection with depth 0 at near and 1 at far. False when near equals far or the field
// of view is 0: the caller keeps the projection it had.
bool PerspectiveMatrix(float fov, float aspect, float nearPlane, float farPlane, Matrix16* out);
Matrix16 OrthoMatrix(float width, float height, float nearPlane, float farPlane);

// (p, 1) x m, without the divide by w.
Vector3 TransformPoint(const Matrix16& m, const Vector3& p);
// (p, 1) x m, the whole homogeneous result.
Vector4 TransformHomogeneous(const Matrix16& m, const Vector3& p);
// (v, 0) x m: directions and normals, by the 3x3 part alone.
Vector3 TransformDirection(const Matrix16& m, const Vector3& v);

inline Vector3 GetTranslation(const Matrix16& m) { return {m[12], m[13], m[14]}; }
inline void SetTranslation(Matrix16& m, const Vector3& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}
