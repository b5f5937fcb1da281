// The bouncing-fountain record's launch, flight and bounce.
#include "modifiers/particle_record.h"

#include <algorithm>
#include <cmath>

#include "base/math/constants.h"
#include "base/random.h"
#include "render/effect_drawing.h"

// Moves one fountain particle by formula rather than by adding up steps: LaunchBounce sets the
// start, FlyBounce computes the position from the time since the last throw, and LandBounce throws
// it again once it is under the floor. FlyBounce has to run before LandBounce in a frame, as
// landing reads the position and alpha it stores. Two clocks are kept: birth restarts at each
// bounce, while lifeStart restarts only on a full relaunch, so the fade carries on across bounces.
float FadeAlpha(float lifetime, float age) {
    if (!(lifetime > 0.0f)) return 0.0f;
    return (lifetime - age) / lifetime;
}

namespace {

// A throw in a random direction within pi/4 of the vertical.
Vector3 ThrowVelocity(const BounceLaunch& launch, float verticalFactor) {
    const float azimuth = kTwoPi * CRandom::UnitInclusive();
    const float polar = (kPi / 4.0f) * CRandom::UnitInclusive();
    const float vertical = verticalFactor * std::cos(polar) * CRandom::UnitInclusive();
    return {std::sin(polar) * std::cos(azimuth) * launch.amplitudeX, vertical,
            std::sin(polar) * std::sin(azimuth) * launch.amplitudeZ};
}

Vector4 WithW(const Vector3& v, float w) { return {v.x, v.y, v.z, w}; }

}  // namespace

void LaunchBounce(BounceRecord& record, const Vector3& origin, const BounceLaunch& launch, float time) {
    Vector3 velocity = ThrowVelocity(launch, launch.velocity);
    velocity.x += launch.bias.x;
    velocity.z += launch.bias.z;
    record.origin = WithW(origin, 0.0f);
    record.startVelocity = velocity;
    record.position = record.origin;
    record.velocity = WithW(velocity, 0.0f);
    record.bounced = 0;
    record.alpha = 1.0f;
    // Shortens the lifetime at random so that records do not fade together: a draw of 0.5 turns 4
    // into 3.
    record.lifetime = launch.lifetime * (1.0f - CRandom::Unit() / 2.0f);
    record.birth = time;
    record.lifeStart = time;
}

void FlyBounce(BounceRecord& record, float time, float gravity) {
    const float t = time - record.birth;
    const float g = record.bounced ? gravity * 1.2f : gravity;
    // FadeAlpha goes negative once the age passes the lifetime, so it is held at 0.
    record.alpha = std::max(0.0f, FadeAlpha(record.lifetime, time - record.lifeStart));
    record.position.x = record.origin.x + record.startVelocity.x * t;
    // Gravity is added, so a downward pull must be negative.
    record.position.y = record.origin.y + record.startVelocity.y * t + t * t * g / 2.0f;
    record.position.z = record.origin.z + record.startVelocity.z * t;
    record.velocity.y = record.startVelocity.y + g * t;
}

void LandBounce(BounceRecord& record, float time, float floor, const Vector3& origin, const BounceLaunch& launch) {
    if (!(record.position.y < floor)) return;
    // A faded record is relaunched only when it lands after a bounce; until then it keeps flying
    // with alpha 0.
    if (record.bounced && record.alpha <= 0.0f) {
        LaunchBounce(record, origin, launch, time);
        return;
    }
    float factor = 0.8f;
    if (!record.bounced) {
        record.bounced = 1;
        factor = 0.9f;
    }
    // Rebounds weaken as the record fades: at alpha 0.5 and launch velocity 10, the first has a
    // vertical factor of 0.9 * 0.5 * 10 = 4.5. The launch bias is not added here.
    const Vector3 velocity = ThrowVelocity(launch, factor * record.alpha * launch.velocity);
    record.origin = record.position;
    record.startVelocity = velocity;
    record.position = record.origin;
    record.velocity = WithW(velocity, 0.0f);
    record.birth = time;
}
