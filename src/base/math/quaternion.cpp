// Quaternion interpolation and conversion to matrices and axis-angle form.
#include "base/math/quaternion.h"

#include <cmath>

// Blends rotation quaternions and converts them to a matrix or to an axis and angle. Inputs are
// taken as unit quaternions and not normalised here. Slerp negates b when the dot product is
// negative, since both signs mean the same rotation, and so takes the shorter arc.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float s) {
    Quaternion to = b;
    float d = Dot(a, b);
    if (d < 0.0f) {
        to = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float k0 = 1.0f - s, k1 = s;
    // Nearly parallel inputs keep the linear weights, because sinTheta would approach zero as a
    // divisor.
    if (1.0f - d > 1e-6f) {
        float theta = std::acos(d > 1.0f ? 1.0f : d);
        float sinTheta = std::sin(theta);
        k0 = std::sin((1.0f - s) * theta) / sinTheta;
        k1 = std::sin(s * theta) / sinTheta;
    }
    return {k0 * a.x + k1 * to.x, k0 * a.y + k1 * to.y, k0 * a.z + k1 * to.z, k0 * a.w + k1 * to.w};
}

Matrix16 RotationQuaternion(const Quaternion& q) {
    Matrix16 m = Identity();
    m[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m[1] = 2.0f * (q.x * q.y - q.z * q.w);
    m[2] = 2.0f * (q.x * q.z + q.y * q.w);
    m[4] = 2.0f * (q.x * q.y + q.z * q.w);
    m[5] = 1.0f - 2.0f * (q.z * q.z + q.x * q.x);
    m[6] = 2.0f * (q.y * q.z - q.x * q.w);
    m[8] = 2.0f * (q.x * q.z - q.y * q.w);
    m[9] = 2.0f * (q.y * q.z + q.x * q.w);
    m[10] = 1.0f - 2.0f * (q.y * q.y + q.x * q.x);
    return m;
}

void ToAxisAngle(const Quaternion& q, Vector3* axis, float* angle) {
    // Rounding can push w just past 1, where acos gives NaN.
    float w = q.w > 1.0f ? 1.0f : q.w < -1.0f ? -1.0f : q.w;
    *angle = 2.0f * std::acos(w);
    float s = std::sin(*angle * 0.5f);
    *axis = s != 0.0f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3{};
}
