// Track evaluation, inline because the per-frame update calls it for every track of every object:
// Catmull-Rom for scalar and vector tracks, slerp for rotations. Included at the end of object_tracks.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/math/interpolation.h"

namespace track_detail {

// For values from 0 up to a key count (std::ceil is a library call on the baseline instruction set);
// through a signed integer, one instruction, where an unsigned 64-bit conversion takes a branch.
inline size_t RoundUp(float value) {
    int64_t whole = static_cast<int64_t>(value);
    return static_cast<size_t>(static_cast<float>(whole) < value ? whole + 1 : whole);
}

inline float FrameOf(const Key& key) { return static_cast<float>(key.frame); }
inline float CountAsFloat(size_t count) { return static_cast<float>(static_cast<int64_t>(count)); }

// Whether `guess` is the first key from `first` on whose frame is not below the time (keys in rising
// frame order): the key before it is below, it is not.
inline bool IsFirstKeyNotBefore(const Key* keys, size_t first, size_t end, float time, size_t guess) {
    return guess > first && guess < end && !(FrameOf(keys[guess]) < time) && FrameOf(keys[guess - 1]) < time;
}

// The first key from `first` on whose frame is not below the time, or `end`, found from the frames at
// both ends of the keys: by a steady step of one frame from the first, then in proportion; a binary
// search finds it otherwise.
inline size_t SearchFirstKeyNotBefore(const Key* keys, size_t first, size_t end, float time) {
    auto isAnswer = [&](size_t guess) { return IsFirstKeyNotBefore(keys, first, end, time, guess); };
    if (end > first + 1) {
        float low = FrameOf(keys[first]);
        if (time <= low) return first;
        const float count = CountAsFloat(end - first);
        float steps = time - low;
        if (steps < count) {
            size_t guess = first + RoundUp(steps);
            if (isAnswer(guess)) return guess;
        }
        float high = FrameOf(keys[end - 1]);
        if (time <= high) {
            size_t guess = first + RoundUp((time - low) / (high - low) * (count - 1.0f));
            if (isAnswer(guess)) return guess;
        }
    }
    const Key* found = std::partition_point(keys + first, keys + end, [time](const Key& key) { return FrameOf(key) < time; });
    return size_t(found - keys);
}

// The first key from `first` on whose frame is not below the time, or `end`: the key a walk from
// the start would stop at, since keys come in rising frame order. Resampled animation has a key on
// every frame, or at a steady step, so the place is guessed and checked first: key k on frame k
// without reading any other key, then the track's last answer (keys at a steady step hold for several
// frames, and frames follow one another), before any guess that costs a division.
inline size_t FirstKeyNotBefore(const Track& track, size_t first, size_t end, float time) {
    const Key* keys = track.data();
    if (end > first + 1 && time > 0.0f && time < CountAsFloat(end)) {
        size_t guess = RoundUp(time);
        if (IsFirstKeyNotBefore(keys, first, end, time, guess)) return guess;
    }
    if (IsFirstKeyNotBefore(keys, first, end, time, track.lastFound)) return track.lastFound;
    track.lastFound = SearchFirstKeyNotBefore(keys, first, end, time);
    return track.lastFound;
}

// Keys i and j = i + 1 on frames i and i + 1, below the frames where floats skip whole numbers: the place
// between them is then the time less i.
inline bool IsFrameOfIndex(const Key* keys, size_t i, size_t j) {
    return i < (size_t(1) << 24) && keys[i].frame == i && keys[j].frame == i + 1;
}

// The place of the time between two key frames. Resampled keys lie one frame apart, and a division by
// 1 gives its dividend exactly: the division is left out then.
inline float SegmentPlace(float time, float from, float to) {
    float span = to - from;
    return span == 1.0f ? time - from : (time - from) / span;
}

template <size_t N>
inline std::array<float, N> EvaluateComponents(const Track& track, float time) {
    std::array<float, N> out{};
    const size_t n = track.size();
    if (n == 0) return out;
    const Key* keys = track.data();
    size_t i = FirstKeyNotBefore(track, 1, n, time) - 1;
    size_t j = std::min(i + 1, n - 1);
    if (keys[i].frame == keys[j].frame) {
        // Past the last key the animation rests on it; keys sharing a frame at the start give the first.
        const Key& rest = i + 1 == n ? keys[n - 1] : keys[i == 0 ? 0 : i - 1];
        std::copy_n(rest.values.begin(), N, out.begin());
        return out;
    }
    // Key k on frame k, the usual resampled track: the place follows from the index alone, so that the
    // weights need not wait for the keys to arrive (the same value SegmentPlace gives).
    float s;
    if (__builtin_expect(IsFrameOfIndex(keys, i, j), 1))
        s = time - static_cast<float>(static_cast<int64_t>(i));
    else
        s = SegmentPlace(time, FrameOf(keys[i]), FrameOf(keys[j]));
    const float* p0 = keys[i == 0 ? 0 : i - 1].values.data();
    const float* p1 = keys[i].values.data();
    const float* p2 = keys[j].values.data();
    const float* p3 = keys[std::min(i + 2, n - 1)].values.data();
    std::array<float, 4> k = CatmullRomWeights(s);
    // Unrolled at compile time: a loop over the components is left as a loop, through memory.
    [&]<size_t... C>(std::index_sequence<C...>) {
        ((out[C] = p0[C] * k[0] + p1[C] * k[1] + p2[C] * k[2] + p3[C] * k[3]), ...);
    }(std::make_index_sequence<N>{});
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
    float s;
    if (__builtin_expect(track_detail::IsFrameOfIndex(track.data(), i, i + 1), 1))
        s = time - static_cast<float>(static_cast<int64_t>(i));
    else
        s = track_detail::SegmentPlace(time, track_detail::FrameOf(track[i]), track_detail::FrameOf(track[i + 1]));
    return Slerp(track_detail::KeyQuaternion(track[i]), track_detail::KeyQuaternion(track[i + 1]), s);
}
