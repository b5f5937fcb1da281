// Four packed vectors normalised at once, each bit for bit as Normalize gives it: geometry loading
// normalises every normal of a scene, and one vector at a time the square roots and divisions dominate.
#pragma once

#include "base/math/vector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// `xyz` holds four x, y, z triples; each is replaced by its normalised value (a zero length stays as is).
inline void NormalizeFour(float xyz[12]) {
#if defined(__SSE2__)
    // Same operations in the same order as Normalize, lane by lane: IEEE results match exactly.
    __m128 x = _mm_setr_ps(xyz[0], xyz[3], xyz[6], xyz[9]);
    __m128 y = _mm_setr_ps(xyz[1], xyz[4], xyz[7], xyz[10]);
    __m128 z = _mm_setr_ps(xyz[2], xyz[5], xyz[8], xyz[11]);
    __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    __m128 positive = _mm_cmpgt_ps(length, _mm_setzero_ps());
    auto pick = [&](__m128 value) {
        return _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(value, length)), _mm_andnot_ps(positive, value));
    };
    float out[3][4];
    _mm_storeu_ps(out[0], pick(x));
    _mm_storeu_ps(out[1], pick(y));
    _mm_storeu_ps(out[2], pick(z));
    for (int i = 0; i < 4; ++i) {
        xyz[i * 3] = out[0][i];
        xyz[i * 3 + 1] = out[1][i];
        xyz[i * 3 + 2] = out[2][i];
    }
#else
    for (int i = 0; i < 4; ++i) {
        Vector3 v = Normalize({xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2]});
        xyz[i * 3] = v.x;
        xyz[i * 3 + 1] = v.y;
        xyz[i * 3 + 2] = v.z;
    }
#endif
}
