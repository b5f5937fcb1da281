// The maths module: matrices in the device's conventions, quaternions, curves and boxes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/math/bounding_box.h"
#include "base/math/constants.h"
#include "base/math/interpolation.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"

namespace {

// Checks the maths functions against values worked by hand and against identities such as a matrix
// times its inverse. The conventions they pin down hang together: a matrix is 16 values row by
// row, points are row vectors, the left factor of a product acts first, and the translation sits
// in entries 12 to 14. The two helpers compare entry by entry without stopping at a mismatch, so
// one run shows each entry that differs. A tolerance of 0 asks for exact equality.
void ExpectMatrix(const Matrix16& actual, const Matrix16& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Matrix, ProductAgainstHandWorkedValues) {
    Matrix16 a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Matrix16 b = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1};
    // Row 0: (1*2 + 4*1, 2*3 + 4*1, 3*4 + 4*1, 4*1).
    Matrix16 expected = {6, 10, 16, 4, 18, 26, 36, 8, 30, 42, 56, 12, 42, 58, 76, 16};
    // Small whole numbers are exact in a float, so no tolerance is needed.
    ExpectMatrix(Multiply(a, b), expected, 0);
    ExpectMatrix(Multiply(Identity(), a), a, 0);
    ExpectMatrix(Transpose(Transpose(a)), a, 0);
}

// The order of the factors matters: moving first would scale the offset as well and give (22, 4,
// 6) instead of (12, 4, 6).
TEST(Matrix, RowVectorsTakeTheTranslationFromTheFourthRow) {
    // Scale first, then move: (1, 2, 3) -> (2, 4, 6) -> (12, 4, 6).
    Matrix16 m = Multiply(Scaling(2, 2, 2), Translation(10, 0, 0));
    ExpectVector(TransformPoint(m, {1, 2, 3}), {12, 4, 6});
    // A direction takes the scale but not the translation, so the 10 in x is missing.
    ExpectVector(TransformDirection(m, {1, 2, 3}), {2, 4, 6});
    ExpectVector(GetTranslation(m), {10, 0, 0});
    Vector4 h = TransformHomogeneous(m, {1, 2, 3});
    EXPECT_FLOAT_EQ(h.w, 1.0f);
}

// The axes of length 5 and 2 must turn like unit ones, so RotationAxis has to normalise its axis.
// A zero axis has no direction to normalise and yields no rotation, whatever the angle.
TEST(Matrix, RotationsTurnTheAxesAsTheDeviceDoes) {
    struct Case {
        const char* name;
        Matrix16 m;
        Vector3 in, out;
    } cases[] = {
        {"z", RotationZ(kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"x", RotationX(kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"y", RotationY(kHalfPi), {0, 0, 1}, {1, 0, 0}},
        {"axis z", RotationAxis({0, 0, 5}, kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"axis x", RotationAxis({2, 0, 0}, kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"zero axis", RotationAxis({0, 0, 0}, 1.0f), {1, 2, 3}, {1, 2, 3}},
        {"angles about z", AngleRotation(0, 0, kHalfPi), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVector(TransformPoint(c.m, c.in), c.out);
    }
    ExpectMatrix(AngleRotation(0, 0, 0.7f), RotationZ(0.7f));
}

TEST(Matrix, InverseTimesMatrixIsTheIdentity) {
    Matrix16 matrices[] = {
        Multiply(Multiply(Scaling(2, 3, 0.5f), RotationAxis({1, 2, 3}, 0.9f)), Translation(4, -5, 6)),
        Multiply(ViewMatrix({1, 2, -10}, {0, 1, 0}, 0.3f), RotationX(2.0f)),
    };
    // A projection also fills the fourth column, so an inverse that assumed (0, 0, 0, 1) there
    // would fail on it.
    Matrix16 projection;
    ASSERT_TRUE(PerspectiveMatrix(1.0f, 0.75f, 1.0f, 100.0f, &projection));
    for (const Matrix16& m : {matrices[0], matrices[1], projection}) {
        Matrix16 inverse;
        ASSERT_TRUE(Inverse(m, &inverse));
        ExpectMatrix(Multiply(inverse, m), Identity(), 1e-5f);
        ExpectMatrix(Multiply(m, inverse), Identity(), 1e-5f);
    }
    // A scale of 0 flattens y and cannot be undone. Inverse reports that by returning false and
    // leaves the output as the caller had it.
    Matrix16 singular = Scaling(1, 0, 1), untouched = Identity();
    EXPECT_FALSE(Inverse(singular, &untouched));
    ExpectMatrix(untouched, Identity(), 0);
}

TEST(Quaternion, RotationMatrixRowByRow) {
    // A quarter turn about z: (0, 0, sin 45, cos 45).
    float h = std::sqrt(0.5f);
    Matrix16 m = RotationQuaternion({0, 0, h, h});
    Matrix16 expected = Identity();
    // Row 0 is where the x axis goes, here (0, -1, 0). RotationZ(kHalfPi) sends it to (0, 1, 0),
    // so the same quarter turn has the opposite sense in the two functions.
    expected[1] = -1;  // 2(xy - zw)
    expected[4] = 1;   // 2(xy + zw)
    // Entry 0 is 1 - 2(yy + zz) = 1 - 2 * 0.5 = 0, and entry 5 likewise with xx + zz.
    expected[0] = expected[5] = 0;
    ExpectMatrix(m, expected);
    // A general one against the formula worked by hand: q = (0.5, 0.5, 0.5, 0.5).
    Matrix16 g = RotationQuaternion({0.5f, 0.5f, 0.5f, 0.5f});
    // Each product of two components is 0.25, so the differences give 0, the sums 2 * 0.5 = 1, and
    // the diagonal 1 - 2 * 0.5 = 0.
    Matrix16 worked = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    ExpectMatrix(g, worked);
}

TEST(Quaternion, SlerpEndPointsMidpointAndShorterArc) {
    Quaternion a{0, 0, 0, 1};
    float h = std::sqrt(0.5f);
    Quaternion b{0, 0, h, h};  // a quarter turn about z
    Quaternion start = Slerp(a, b, 0), end = Slerp(a, b, 1), middle = Slerp(a, b, 0.5f);
    EXPECT_NEAR(start.w, 1, 1e-6);
    EXPECT_NEAR(end.z, h, 1e-6);
    EXPECT_NEAR(end.w, h, 1e-6);
    // Halfway is an eighth of a turn: (0, 0, sin 22.5, cos 22.5).
    EXPECT_NEAR(middle.z, std::sin(kPi / 8), 1e-6);
    EXPECT_NEAR(middle.w, std::cos(kPi / 8), 1e-6);
    // -b is the same rotation: the path goes the short way and lands on b's sign.
    Quaternion flipped = Slerp(a, {-b.x, -b.y, -b.z, -b.w}, 0.5f);
    // The dot product of a and -b is -0.707, which marks the long way round. Without turning one
    // end's sign the midpoint would have z = -0.924 instead of 0.383.
    EXPECT_NEAR(flipped.z, middle.z, 1e-6);
    EXPECT_NEAR(flipped.w, middle.w, 1e-6);
    // Equal keys blend linearly instead of dividing by sin 0.
    Quaternion same = Slerp(b, b, 0.3f);
    EXPECT_TRUE(std::isfinite(same.w));
    EXPECT_NEAR(same.z, h, 1e-6);
}

TEST(Quaternion, AxisAngleRoundTrip) {
    Vector3 axis;
    float angle = 0;
    // A quaternion holds the sine and cosine of half the angle, so 0.6 here comes back as 1.2.
    float s = std::sin(0.6f), c = std::cos(0.6f);
    ToAxisAngle({0, s, 0, c}, &axis, &angle);
    EXPECT_NEAR(angle, 1.2f, 1e-5);
    ExpectVector(axis, {0, 1, 0});
    // No rotation means a zero vector part, from which no axis can be derived. The result is a
    // zero axis with angle 0, which RotationAxis in turn takes as no rotation.
    ToAxisAngle({0, 0, 0, 1}, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    ExpectVector(axis, {0, 0, 0}, 0);
}

// The weights must sum to one, or moving all keys by the same offset would not move the curve by
// that offset.
TEST(CatmullRom, PassesThroughItsKeysWithWeightsSummingToOne) {
    for (float s : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        auto k = CatmullRomWeights(s);
        EXPECT_NEAR(k[0] + k[1] + k[2] + k[3], 1.0f, 1e-6) << s;
    }
    // At s = 0 and s = 1 the curve sits on the second and third keys; the outer keys 3 and 2 only
    // shape the path between.
    EXPECT_FLOAT_EQ(CatmullRom(3.0f, 7.0f, 11.0f, 2.0f, 0.0f), 7.0f);
    EXPECT_FLOAT_EQ(CatmullRom(3.0f, 7.0f, 11.0f, 2.0f, 1.0f), 11.0f);
    // Evenly spaced keys on a line stay on it.
    EXPECT_FLOAT_EQ(CatmullRom(0.0f, 10.0f, 20.0f, 30.0f, 0.5f), 15.0f);
    // Worked by hand at s = 0.5: weights (-1/16, 9/16, 9/16, -1/16).
    Vector3 v = CatmullRom(Vector3{0, 0, 0}, Vector3{0, 16, 0}, Vector3{16, 16, 0}, Vector3{16, 0, 0}, 0.5f);
    // x is 16 * 9/16 - 16 * 1/16 = 8, and y is 16 * 9/16 twice = 18. The curve rises above its
    // highest key, 16, so a box around the keys need not contain it.
    ExpectVector(v, {8, 18, 0});
}

TEST(BoundingBox, GrowsAndFollowsAMatrix) {
    BoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    box.Extend({1, -2, 3});
    box.Extend({-1, 2, 5});
    EXPECT_FALSE(box.IsEmpty());
    ExpectVector(box.Center(), {0, 0, 4});
    ExpectVector(box.Size(), {2, 4, 2});
    EXPECT_TRUE(box.Contains({0, 0, 4}));
    EXPECT_FALSE(box.Contains({0, 0, 6}));
    BoundingBox turned = box.Transformed(Multiply(RotationZ(kHalfPi), Translation(0, 0, 10)));
    // The quarter turn takes (x, y) to (-y, x): y from -2 to 2 becomes x from -2 to 2, x from -1
    // to 1 becomes y, and z moves from 3..5 to 13..15.
    ExpectVector(turned.min, {-2, -1, 13});
    ExpectVector(turned.max, {2, 1, 15});
    // An empty box must stay empty, not turn into a real extent once a matrix is applied.
    EXPECT_TRUE(BoundingBox{}.Transformed(Identity()).IsEmpty());
}

TEST(ViewMatrix, LooksAlongPlusZFromTheEye) {
    float eye[4] = {0, 0, -5, 0}, target[4] = {0, 0, 0, 0};
    Matrix16 expected = Identity();
    // The eye at z = -5 moves to the origin, so the world origin ends up 5 in front of it.
    expected[14] = 5;
    ExpectMatrix(ViewMatrix(Vector3::FromArray(eye), Vector3::FromArray(target), 0), expected);
}

TEST(ViewMatrix, TargetLandsOnTheViewAxisWhateverTheDirection) {
    struct Case {
        float eye[3], target[3];
    } cases[] = {{{0, 0, 0}, {1, 0, 1}}, {{1, 2, 3}, {-4, 5, 0}}, {{0, 0, 0}, {0, -3, 4}}, {{5, 5, 5}, {5, 5, -5}}};
    for (const Case& c : cases) {
        float eye[4] = {c.eye[0], c.eye[1], c.eye[2], 0}, target[4] = {c.target[0], c.target[1], c.target[2], 0};
        Matrix16 view = ViewMatrix(Vector3::FromArray(eye), Vector3::FromArray(target), 0.3f);
        // In view space the target must be (0, 0, distance). The roll of 0.3 cannot disturb that,
        // because it turns about the view axis itself.
        Vector3 p = TransformPoint(view, Vector3::FromArray(c.target));
        float distance = std::sqrt(std::pow(c.target[0] - c.eye[0], 2.f) + std::pow(c.target[1] - c.eye[1], 2.f) +
                                   std::pow(c.target[2] - c.eye[2], 2.f));
        EXPECT_NEAR(p.x, 0, 1e-4);
        EXPECT_NEAR(p.y, 0, 1e-4);
        EXPECT_NEAR(p.z, distance, 1e-4);
    }
}

TEST(ViewMatrix, HandComputedYawAndRoll) {
    // d = (1, 0, 1): yaw = -pi/4, pitch 0; roll pi/2 gives r = -pi/2.
    float eye[4] = {0, 0, 0, 0}, target[4] = {1, 0, 1, 0};
    float s = std::sqrt(0.5f);
    Matrix16 expected = Identity();
    // sy = -s, cy = s, sp = 0, cp = 1, sr = -1, cr = 0.
    expected[0] = 0;        // sr*sp*sy + cr*cy
    expected[1] = s;        // sp*cr*sy - sr*cy
    expected[2] = s;        // -sy*cp
    expected[4] = -1;       // sr*cp
    expected[5] = 0;        // cr*cp
    expected[6] = 0;        // sp
    expected[8] = 0;        // sy*cr - sr*sp*cy
    expected[9] = -s;       // -cy*sp*cr - sr*sy
    expected[10] = s;       // cy*cp
    // Cross-check with the target (1, 0, 1): x = 0 + 0, y = s - s = 0 and z = s + s = 1.414, its
    // distance from the eye.
    ExpectMatrix(ViewMatrix(Vector3::FromArray(eye), Vector3::FromArray(target), kHalfPi), expected);
}

// Straight up or down leaves no horizontal part to take a yaw from, and a target on the eye leaves
// no direction at all. Only finite entries are asked for, not a particular orientation.
TEST(ViewMatrix, StraightUpAndOnTheEyeStayFinite) {
    float eye[4] = {0, 0, 0, 0};
    for (auto target : {std::array<float, 4>{0, 10, 0, 0}, std::array<float, 4>{0, -10, 0, 0}, std::array<float, 4>{0, 0, 0, 0}}) {
        Matrix16 view = ViewMatrix(Vector3::FromArray(eye), Vector3::FromArray(target.data()), 0);
        for (float v : view) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(Projection, HandComputed) {
    Matrix16 m;
    ASSERT_TRUE(PerspectiveMatrix(kHalfPi, 0.75f, 1.0f, 101.0f, &m));
    Matrix16 expected = Identity();
    // The cotangent of half the angle, 45 degrees, is 1. It scales y directly and x after
    // multiplying by the 0.75 ratio.
    expected[0] = 0.75f;
    expected[5] = 1.0f;
    // Far / (far - near) = 101 / 100. Entry 14 is minus near times this, so a point at depth 1
    // gets z = 0.
    expected[10] = 1.01f;
    expected[11] = 1.0f;
    expected[14] = -1.01f;
    expected[15] = 1.0f;
    ExpectMatrix(m, expected);
}

TEST(Ortho, TwoDimensionalLayersSpanHalfUnits) {
    Matrix16 m = OrthoMatrix(1, 1, 1, -1);
    Vector3 corner = TransformPoint(m, {0.5f, -0.5f, 0});
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, -1);
    // With near 1 and far -1 the depth scale is 1 / (-1 - 1) = -0.5 and the offset 0.5, so z = 1
    // maps to 0, z = 0 to 0.5 and z = -1 to 1.
    EXPECT_FLOAT_EQ(m[10], -0.5f);
    EXPECT_FLOAT_EQ(m[14], 0.5f);
}

}  // namespace
