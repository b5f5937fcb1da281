// Track evaluation: Catmull-Rom for scalar and vector tracks, slerp for rotations.
#include "scene/object_tracks.h"

#include <algorithm>

#include "base/math/interpolation.h"

std::array<float, 6> EvaluateTrack(const Track& track, float time) {
    const size_t n = track.size();
    if (n == 0) return {};
    size_t i = 0;
    while (i + 1 < n && static_cast<float>(track[i + 1].frame) < time) ++i;
    size_t j = std::min(i + 1, n - 1);
    if (track[i].frame == track[j].frame) {
        // Past the last key the animation rests on it; keys sharing a frame at the start give the first.
        return i + 1 == n ? track[n - 1].values : track[i == 0 ? 0 : i - 1].values;
    }
    float s = (time - static_cast<float>(track[i].frame)) /
              (static_cast<float>(track[j].frame) - static_cast<float>(track[i].frame));
    const Key& p0 = track[i == 0 ? 0 : i - 1];
    const Key& p1 = track[i];
    const Key& p2 = track[j];
    const Key& p3 = track[std::min(i + 2, n - 1)];
    std::array<float, 4> k = CatmullRomWeights(s);
    std::array<float, 6> out{};
    for (size_t c = 0; c < out.size(); ++c)
        out[c] = p0.values[c] * k[0] + p1.values[c] * k[1] + p2.values[c] * k[2] + p3.values[c] * k[3];
    return out;
}

namespace {
Quaternion KeyQuaternion(const Key& key) { return {key.values[0], key.values[1], key.values[2], key.values[3]}; }
}  // namespace

Quaternion EvaluateRotation(const Track& track, float time) {
    const size_t n = track.size();
    if (n == 0) return {};
    if (n == 1 || time > static_cast<float>(track[n - 1].frame)) return KeyQuaternion(track[n - 1]);
    size_t i = 0;
    while (i + 1 < n - 1 && static_cast<float>(track[i + 1].frame) < time) ++i;
    float span = static_cast<float>(track[i + 1].frame) - static_cast<float>(track[i].frame);
    // Two keys on one frame (the time is at or before it): the first of them, never a division by zero.
    if (span == 0.0f) return KeyQuaternion(track[i]);
    float s = (time - static_cast<float>(track[i].frame)) / span;
    return Slerp(KeyQuaternion(track[i]), KeyQuaternion(track[i + 1]), s);
}
