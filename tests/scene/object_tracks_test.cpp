// Key track evaluation: Catmull-Rom through scalar and vector keys, slerp through rotations, and the edges.
#include "scene/object_tracks.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
