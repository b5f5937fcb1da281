// The show clock: seconds since start, scaled by a speed factor, or frame-counted while recording.
#pragma once

#include <cstdint>

class CClock {
public:
    static float Now();
    static void SetSpeed(float factor);
    static float GetSpeed();
    static void SetFixedStep(bool on, float frameRate);
    static bool IsFixedStep();
    static float GetFrameRate();
    static void SetFrame(unsigned int frame);
    static unsigned int GetFrame();
    // The running clock reads `seconds` now and goes on from there at its speed (after a seek).
    static void SetNow(float seconds);
    // Called by the first CEngineObject only.
    static void Init();
    static bool IsInitialised();

    // Monotonic nanosecond counter and its frequency.
    static int64_t ReadCounter();
    static int64_t CounterFrequency();

    // Tests drive the counter themselves; null restores the real one.
    using CounterSource = int64_t (*)();
    static void SetCounterSource(CounterSource source);
    // Back to the state of a fresh clock started at the current counter value.
    static void Restart();
};

// Wall-clock seconds since it was made, for how long a step took; unlike the show clock it neither scales nor
// stops while recording.
class CStopwatch {
public:
    CStopwatch() : m_start(CClock::ReadCounter()) {}
    double Seconds() const {
        return static_cast<double>(CClock::ReadCounter() - m_start) / static_cast<double>(CClock::CounterFrequency());
    }

private:
    int64_t m_start;
};
