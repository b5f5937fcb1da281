// Key track evaluation: Catmull-Rom through scalar and vector keys, slerp through rotations, and the edges.
#include "scene/object_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/math/constants.h"

namespace {

Key ScalarKey(uint32_t frame, float value) { return {frame, {value, 0, 0, 0, 0, 0}}; }
Key RotationKey(uint32_t frame, const Quaternion& q) { return {frame, {q.x, q.y, q.z, q.w, 0, 0}}; }

TEST(Track, ScalarEdgesAndInterior) {
    Track two = {ScalarKey(0, 0), ScalarKey(100, 10)};
    Track four = {ScalarKey(0, 0), ScalarKey(10, 10), ScalarKey(20, 20), ScalarKey(30, 30)};
    Track one = {ScalarKey(7, 3)};
    Track sameFrame = {ScalarKey(5, 1), ScalarKey(5, 2), ScalarKey(9, 4)};
    struct Case {
        const char* name;
        const Track* track;
        float time, expected;
    } cases[] = {
        {"midway", &two, 50, 5},
        {"on the last key", &two, 100, 10},
        {"past the last key rests on it", &two, 100.5f, 10},
        {"far past the last key", &two, 1000, 10},
        {"on the first key", &two, 0, 0},
        {"evenly spaced keys stay on their line", &four, 15, 15},
        {"on an inner key", &four, 20, 20},
        {"one key before", &one, 0, 3},
        {"one key after", &one, 50, 3},
        {"two keys on the first frame", &sameFrame, 4, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(EvaluateScalar(*c.track, c.time), c.expected, 1e-4) << c.name;
    EXPECT_EQ(EvaluateScalar({}, 3), 0.0f);
    // Before the first key the curve is extrapolated, not clamped: s = -0.5 gives weights
    // (0.5625, 0.1875, 0.4375, -0.1875) on (0, 0, 10, 10), so 2.5.
    Track late = {ScalarKey(10, 0), ScalarKey(20, 10)};
    EXPECT_NEAR(EvaluateScalar(late, 5), 2.5f, 1e-5);
}

TEST(Track, VectorComponentsFollowTheirKeys) {
    Track track = {{0, {0, 10, -4, 0, 0, 0}}, {10, {10, 20, 4, 0, 0, 0}}};
    Vector3 v = EvaluateVector(track, 5);
    EXPECT_NEAR(v.x, 5, 1e-4);
    EXPECT_NEAR(v.y, 15, 1e-4);
    EXPECT_NEAR(v.z, 0, 1e-4);
}

TEST(Track, RotationSlerpsAndHoldsTheEnds) {
    float h = std::sqrt(0.5f);
    Quaternion quarter{0, 0, h, h};
    Track track = {RotationKey(0, {}), RotationKey(10, quarter)};
    Quaternion middle = EvaluateRotation(track, 5);
    EXPECT_NEAR(middle.z, std::sin(kPi / 8), 1e-5);
    EXPECT_NEAR(middle.w, std::cos(kPi / 8), 1e-5);
    EXPECT_EQ(EvaluateRotation(track, 10.5f), quarter);  // exactly the last key
    EXPECT_EQ(EvaluateRotation({RotationKey(3, quarter)}, 0), quarter);
    EXPECT_EQ(EvaluateRotation({}, 1), Quaternion{});
    // Two keys on one frame give a finite rotation at and before it.
    Track same = {RotationKey(5, {}), RotationKey(5, quarter), RotationKey(9, {})};
    for (float t : {0.0f, 5.0f}) EXPECT_TRUE(std::isfinite(EvaluateRotation(same, t).w)) << t;
}

// The segment rule walked key by key from the start, as the search must answer it.
size_t WalkedSegment(const Track& track, size_t end, float time) {
    size_t i = 0;
    while (i + 1 < end && static_cast<float>(track[i + 1].frame) < time) ++i;
    return i;
}

TEST(Track, SearchFindsTheSegmentOfAWalkFromTheStart) {
    auto keys = [](std::vector<uint32_t> frames) {
        Track track;
        float value = 1.0f;
        for (uint32_t frame : frames) track.push_back(RotationKey(frame, {0, std::sin(value), 0, std::cos(value)})), value *= 1.7f;
        return track;
    };
    std::vector<uint32_t> everyFrame(101), everyTenth(11);
    for (uint32_t f = 0; f <= 100; ++f) everyFrame[f] = f;
    for (uint32_t f = 0; f <= 10; ++f) everyTenth[f] = f * 10;
    struct Case {
        const char* name;
        Track track;
    } cases[] = {
        {"every frame", keys(everyFrame)},   {"every tenth frame", keys(everyTenth)},
        {"irregular", keys({0, 1, 7, 8, 40, 41, 99})}, {"shared frames", keys({3, 3, 10, 20, 20, 20, 30})},
        {"late start", keys({50, 51, 52, 53})},        {"two keys", keys({10, 90})},
    };
    for (const Case& c : cases) {
        const Track& track = c.track;
        const size_t n = track.size();
        // Times from -5 to 110 in quarters, in a scattered order: the key a track keeps from its last
        // evaluation is then as often wrong as right.
        for (int step = 0; step < 461; ++step) {
            const float t = -5.0f + float(step * 37 % 461) * 0.25f;
            size_t i = WalkedSegment(track, n, t);
            size_t j = std::min(i + 1, n - 1);
            // A curve through the segment found by the walk passes through that segment's keys.
            if (track[i].frame != track[j].frame) {
                float s = (t - float(track[i].frame)) / float(track[j].frame - track[i].frame);
                const Key& p0 = track[i == 0 ? 0 : i - 1];
                const Key& p3 = track[std::min(i + 2, n - 1)];
                std::array<float, 4> k = {0.5f * (-s * s * s + 2 * s * s - s), 0.5f * (3 * s * s * s - 5 * s * s + 2),
                                          0.5f * (-3 * s * s * s + 4 * s * s + s), 0.5f * (s * s * s - s * s)};
                float expected = p0.values[1] * k[0] + track[i].values[1] * k[1] + track[j].values[1] * k[2] + p3.values[1] * k[3];
                EXPECT_NEAR(EvaluateTrack(track, t)[1], expected, 1e-4) << c.name << " at " << t;
                // Bit for bit the curve at the segment's place, whichever shortcut found the segment.
                std::array<float, 4> w = CatmullRomWeights(s);
                float exact = p0.values[1] * w[0] + track[i].values[1] * w[1] + track[j].values[1] * w[2] + p3.values[1] * w[3];
                EXPECT_EQ(EvaluateTrack(track, t)[1], exact) << c.name << " at " << t;
                EXPECT_EQ(EvaluateScalar(track, t), EvaluateTrack(track, t)[0]) << c.name << " at " << t;
            }
            if (t <= float(track[n - 1].frame) && n > 1) {
                size_t r = WalkedSegment(track, n - 1, t);
                if (track[r].frame == track[r + 1].frame) continue;
                float s = (t - float(track[r].frame)) / float(track[r + 1].frame - track[r].frame);
                Quaternion a{track[r].values[0], track[r].values[1], track[r].values[2], track[r].values[3]};
                Quaternion b{track[r + 1].values[0], track[r + 1].values[1], track[r + 1].values[2], track[r + 1].values[3]};
                EXPECT_EQ(EvaluateRotation(track, t), Slerp(a, b, s)) << c.name << " at " << t;
            }
        }
    }
    // Keys out of order are outside the rule, but still answer from inside the track.
    Track shuffled = keys({0, 50, 10, 100, 20});
    for (float t = -5.0f; t <= 110.0f; t += 0.5f) {
        EXPECT_TRUE(std::isfinite(EvaluateTrack(shuffled, t)[1])) << t;
        EXPECT_TRUE(std::isfinite(EvaluateRotation(shuffled, t).w)) << t;
    }
}

}  // namespace
