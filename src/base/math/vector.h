// Small value vectors: 3 components for positions, normals and directions, 4 for homogeneous points.
#pragma once

#include <cmath>

// Gives float vectors their componentwise arithmetic and the usual products and lengths. The
// binary operators return new values, and the compound assignments go through them. Length rests
// on Dot, and Distance and Normalize rest on Length, so a change to the order of operations in Dot
// also changes their rounding.
struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
    // Reads three consecutive floats (device and file layouts store positions as float arrays).
    static Vector3 FromArray(const float* values) { return {values[0], values[1], values[2]}; }
    void ToArray(float* values) const {
        values[0] = x;
        values[1] = y;
        values[2] = z;
    }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    // Exact comparison: a NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vector3&) const = default;
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    constexpr bool operator==(const Vector4&) const = default;
};

constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Argument order sets the sign: x cross y is (0, 0, 1), y cross x is (0, 0, -1).
constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
inline float Distance(const Vector3& a, const Vector3& b) { return Length(b - a); }
// A zero vector has no direction and is answered unchanged rather than as NaNs.
inline Vector3 Normalize(const Vector3& v) {
    // NormalizeFour repeats these operations in this order, so both must change together to stay
    // bit for bit equal. For (3, 0, 4) the length is 5.
    float length = Length(v);
    return length > 0.0f ? v / length : v;
}
constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float s) { return a + (b - a) * s; }
// s is not clamped: Lerp(2, 10, 0.25) is 4, and s = 1.5 runs past b to 14.
constexpr float Lerp(float a, float b, float s) { return a + (b - a) * s; }
