// Curves through keys: Catmull-Rom splines for positions and scalar tracks.
#pragma once

#include <array>

// The weights of p0..p3 at s for the segment p1 (s = 0) to p2 (s = 1); they sum to 1.
constexpr std::array<float, 4> CatmullRomWeights(float s) {
    float s2 = s * s, s3 = s2 * s;
    return {0.5f * (-s3 + 2.0f * s2 - s), 0.5f * (3.0f * s3 - 5.0f * s2 + 2.0f),
            0.5f * (-3.0f * s3 + 4.0f * s2 + s), 0.5f * (s3 - s2)};
}

// T: float or a vector type with + and * float.
template <typename T>
constexpr T CatmullRom(const T& p0, const T& p1, const T& p2, const T& p3, float s) {
    std::array<float, 4> k = CatmullRomWeights(s);
    return p0 * k[0] + p1 * k[1] + p2 * k[2] + p3 * k[3];
}
