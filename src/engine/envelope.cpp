// Envelope derivation and phase evaluation.
#include "engine/envelope.h"

#include <cmath>

float Envelope::Derive() {
    riseEnd = risingTime;
    stableEnd = risingTime + stableTime;
    float lifeTime = stableTime + fallingTime + risingTime;
    fallEnd = risingTime + stableTime + fallingTime;
    inverseRise = 1.0f / risingTime;
    inverseFall = 1.0f / fallingTime;
    return lifeTime;
}

Envelope::Phase Envelope::Evaluate(float tau) {
    if (tau < riseEnd) {
        intensity = tau * inverseRise;
        return Phase::Rising;
    }
    if (tau < stableEnd) {
        intensity = 1.0f;
        return Phase::Stable;
    }
    intensity = fallEnd * inverseFall - inverseFall * tau;
    // A zero FallingTime leaves no number at the last instant; the fade is then over.
    if (std::isnan(intensity)) intensity = 0.0f;
    return Phase::Falling;
}
