// Track evaluation, inline because the per-frame update calls it for every track of every object:
// Catmull-Rom for scalar and vector tracks, slerp for rotations. Included at the end of object_tracks.h.
#pragma once

#include <algorithm>

#include "base/math/interpolation.h"

namespace track_detail {

// The first key from `first` on whose frame is not below the time, or `end`: the key a walk from
// the start would stop at, since keys come in rising frame order. Resampled animation has a key on
// every frame, or at a steady step, so the place is guessed from the frames and checked first; a
// binary search finds it otherwise.
// For values from 0 up to a key count (std::ceil is a library call on the baseline instruction set).
inline size_t RoundUp(float value) {
    size_t whole = static_cast<size_t>(value);
    return static_cast<float>(whole) < value ? whole + 1 : whole;
}

inline size_t FirstKeyNotBefore(const Track& track, size_t first, size_t end, float time) {
    auto before = [time](const Key& key) { return static_cast<float>(key.frame) < time; };
    auto isAnswer = [&](size_t guess) { return guess > first && guess < end && !before(track[guess]) && before(track[guess - 1]); };
    if (end > first + 1) {
        // Key k on frame k, the usual resampled track: found without reading any other key.
        if (time > 0.0f && time < float(end) && isAnswer(RoundUp(time))) return RoundUp(time);
        float low = static_cast<float>(track[first].frame);
        if (time <= low) return first;
        const float count = float(end - first);
        float steps = time - low;
        if (steps < count && isAnswer(first + RoundUp(steps))) return first + RoundUp(steps);
        float high = static_cast<float>(track[end - 1].frame);
        if (time <= high) {
            size_t guess = first + RoundUp((time - low) / (high - low) * (count - 1.0f));
            if (isAnswer(guess)) return guess;
        }
    }
    auto found = std::partition_point(track.begin() + std::ptrdiff_t(first), track.begin() + std::ptrdiff_t(end), before);
    return size_t(found - track.begin());
}

template <size_t N>
std::array<float, N> EvaluateComponents(const Track& track, float time) {
    std::array<float, N> out{};
    const size_t n = track.size();
    if (n == 0) return out;
    size_t i = FirstKeyNotBefore(track, 1, n, time) - 1;
    size_t j = std::min(i + 1, n - 1);
    if (track[i].frame == track[j].frame) {
        // Past the last key the animation rests on it; keys sharing a frame at the start give the first.
        const Key& rest = i + 1 == n ? track[n - 1] : track[i == 0 ? 0 : i - 1];
        std::copy_n(rest.values.begin(), N, out.begin());
        return out;
    }
    float s = (time - static_cast<float>(track[i].frame)) /
              (static_cast<float>(track[j].frame) - static_cast<float>(track[i].frame));
    const Key& p0 = track[i == 0 ? 0 : i - 1];
    const Key& p1 = track[i];
    const Key& p2 = track[j];
    const Key& p3 = track[std::min(i + 2, n - 1)];
    std::array<float, 4> k = CatmullRomWeights(s);
    for (size_t c = 0; c < N; ++c)
        out[c] = p0.values[c] * k[0] + p1.values[c] * k[1] + p2.values[c] * k[2] + p3.values[c] * k[3];
    return out;
}

}  // namespace track_detail

inline std::array<float, 6> EvaluateTrack(const Track& track, float time) { return track_detail::EvaluateComponents<6>(track, time); }

inline float EvaluateScalar(const Track& track, float time) { return track_detail::EvaluateComponents<1>(track, time)[0]; }

inline Vector3 EvaluateVector(const Track& track, float time) {
    std::array<float, 3> v = track_detail::EvaluateComponents<3>(track, time);
    return {v[0], v[1], v[2]};
}

namespace track_detail {
inline Quaternion KeyQuaternion(const Key& key) { return {key.values[0], key.values[1], key.values[2], key.values[3]}; }
}  // namespace track_detail

inline Quaternion EvaluateRotation(const Track& track, float time) {
    const size_t n = track.size();
    if (n == 0) return {};
    if (n == 1) return track_detail::KeyQuaternion(track[0]);
    // No key at or after the time: past the last key, which holds.
    size_t next = track_detail::FirstKeyNotBefore(track, 1, n, time);
    if (next == n) return track_detail::KeyQuaternion(track[n - 1]);
    size_t i = std::min(next, n - 1) - 1;
    float span = static_cast<float>(track[i + 1].frame) - static_cast<float>(track[i].frame);
    // Two keys on one frame (the time is at or before it): the first of them, never a division by zero.
    if (span == 0.0f) return track_detail::KeyQuaternion(track[i]);
    float s = (time - static_cast<float>(track[i].frame)) / span;
    return Slerp(track_detail::KeyQuaternion(track[i]), track_detail::KeyQuaternion(track[i + 1]), s);
}
