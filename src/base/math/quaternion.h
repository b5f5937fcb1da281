// Rotations as quaternions (x, y, z, w): the form rotation keys are stored and interpolated in.
#pragma once

#include "base/math/matrix.h"
#include "base/math/vector.h"

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr bool operator==(const Quaternion&) const = default;
};

constexpr float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Spherical interpolation from a (s = 0) to b (s = 1) along the shorter arc. Nearly equal
// quaternions are blended linearly; the result is not renormalised.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float s);

// The rotation matrix of a quaternion, rows
// (1-2(y²+z²), 2(xy-zw), 2(xz+yw)), (2(xy+zw), 1-2(z²+x²), 2(yz-xw)), (2(xz-yw), 2(yz+xw), 1-2(y²+x²)).
Matrix16 RotationQuaternion(const Quaternion& q);

// Angle 2 acos w and axis (x, y, z) / sin(angle / 2); the axis is zero for the identity rotation.
void ToAxisAngle(const Quaternion& q, Vector3* axis, float* angle);
