// The rise, stable and fall envelope that envelope layers and modifiers share.
#pragma once

// Rise, stable and fall phases derived from RisingTime, StableTime and FallingTime.
struct Envelope {
    float riseEnd = 0.0f;
    float stableEnd = 0.0f;
    float fallEnd = 0.0f;
    float inverseRise = 0.0f;
    float inverseFall = 0.0f;
    float intensity = 0.0f;
    float risingTime = 0.0f;
    float fallingTime = 0.0f;
    float stableTime = 0.0f;

    enum class Phase { Rising, Stable, Falling };
    // Fills the derived fields and returns the new LifeTime.
    float Derive();
    // Stores the intensity at local time `tau` and answers the phase.
    Phase Evaluate(float tau);
};
