// The show clock on CLOCK_MONOTONIC (nanoseconds, frequency 1e9).
#include "base/clock.h"

#include <ctime>

namespace {
// Turns a nanosecond counter into show seconds, or counts frames instead while fixed step is on.
// The file's globals are the clock's whole state: g_offset is the show time and g_base the
// unscaled elapsed time at the last change of speed or time. Now works from two values derived
// from these, so UpdateShowScale must follow each change to them.
int64_t g_frequency = 0;
int64_t g_start = 0;
float g_speed = 1.0f;
float g_base = 0.0f;
float g_offset = 0.0f;
bool g_fixedStep = false;
float g_frameRate = 0.0f;
unsigned int g_frame = 0;
bool g_initialised = false;
CClock::CounterSource g_counterSource = nullptr;

double g_secondsPerTick = 0.0;
// Now() in one multiply-add on the ticks since the start: the ticks' scale with the speed, and the show
// time at the start of the count. Worked out again whenever the speed, the base or the offset change.
double g_showSecondsPerTick = 0.0;
double g_showTimeAtStart = 0.0;

void UpdateShowScale() {
    g_showSecondsPerTick = g_secondsPerTick * static_cast<double>(g_speed);
    // With offset 10, base 4 and speed 2 this is 10 - 4 * 2 = 2; at 5 elapsed seconds Now gives 5
    // * 2 + 2 = 12.
    g_showTimeAtStart = static_cast<double>(g_offset) - static_cast<double>(g_base) * static_cast<double>(g_speed);
}

float ElapsedSeconds() {
    return static_cast<float>(static_cast<double>(CClock::ReadCounter() - g_start) * g_secondsPerTick);
}
}  // namespace

int64_t CClock::ReadCounter() {
    if (g_counterSource) [[unlikely]] return g_counterSource();
    timespec now{};
    int64_t value = 0;
    // Reads again on 0, so the real clock never returns 0; a counter source set by
    // SetCounterSource skips this check.
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
        value = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    } while (value == 0);
    return value;
}

int64_t CClock::CounterFrequency() { return 1000000000LL; }

void CClock::Init() {
    g_frequency = CounterFrequency();
    if (g_frequency == 0) return;
    g_secondsPerTick = 1.0 / static_cast<double>(g_frequency);
    UpdateShowScale();
    g_start = ReadCounter();
    g_initialised = true;
}

bool CClock::IsInitialised() { return g_initialised; }

float CClock::Now() {
    // Frame 90 at 60 frames per second reads 1.5; neither the counter nor the speed plays a part.
    if (g_fixedStep) return (1.0f / g_frameRate) * static_cast<float>(g_frame);
    return static_cast<float>(static_cast<double>(ReadCounter() - g_start) * g_showSecondsPerTick + g_showTimeAtStart);
}

void CClock::SetSpeed(float factor) {
    // Taken while the old speed still applies, so the show time carries on from here without a
    // jump.
    g_offset = Now();
    g_base = ElapsedSeconds();
    g_speed = factor;
    UpdateShowScale();
}

float CClock::GetSpeed() { return g_speed; }

void CClock::SetNow(float seconds) {
    g_offset = seconds;
    g_base = ElapsedSeconds();
    UpdateShowScale();
}

void CClock::SetFixedStep(bool on, float frameRate) {
    g_fixedStep = on;
    g_frameRate = frameRate;
}

bool CClock::IsFixedStep() { return g_fixedStep; }
float CClock::GetFrameRate() { return g_frameRate; }
void CClock::SetFrame(unsigned int frame) { g_frame = frame; }
unsigned int CClock::GetFrame() { return g_frame; }

void CClock::SetCounterSource(CounterSource source) { g_counterSource = source; }

// The counter source stays as set, so the new start is read from it.
void CClock::Restart() {
    g_speed = 1.0f;
    g_base = 0.0f;
    g_offset = 0.0f;
    g_fixedStep = false;
    g_frameRate = 0.0f;
    g_frame = 0;
    g_frequency = CounterFrequency();
    g_secondsPerTick = 1.0 / static_cast<double>(g_frequency);
    UpdateShowScale();
    g_start = ReadCounter();
    g_initialised = true;
}
