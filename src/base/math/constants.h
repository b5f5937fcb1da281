// The angle constants every effect, scene and device computation shares.
#pragma once

#include <numbers>

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kHalfPi = 0.5f * kPi;

constexpr float DegreesToRadians(float degrees) { return degrees * (kPi / 180.0f); }
constexpr float RadiansToDegrees(float radians) { return radians * (180.0f / kPi); }
