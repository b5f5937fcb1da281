// An additive lagged-Fibonacci generator (lags 3 and 31) started by a Park-Miller sequence: the C
// library's classic rand(), kept here so a seed gives the same show on every platform.
#include "base/random.h"

#include <ctime>

namespace {

constexpr int kDegree = 31;
constexpr int kSeparation = 3;
// Draws thrown away after seeding, so the first ones do not echo the seed.
constexpr int kWarmUp = 10 * kDegree;

struct GeneratorState {
    int32_t table[kDegree] = {};
    int front = kSeparation;
    int rear = 0;
};

constexpr int32_t Draw(GeneratorState& state) {
    uint32_t sum = static_cast<uint32_t>(state.table[state.front]) + static_cast<uint32_t>(state.table[state.rear]);
    state.table[state.front] = static_cast<int32_t>(sum);
    if (++state.front >= kDegree) {
        state.front = 0;
        ++state.rear;
    } else if (++state.rear >= kDegree) {
        state.rear = 0;
    }
    return static_cast<int32_t>(sum >> 1);
}

constexpr GeneratorState Seeded(unsigned int seed) {
    if (seed == 0) seed = 1;
    GeneratorState state;
    int32_t word = static_cast<int32_t>(seed);
    state.table[0] = word;
    for (int i = 1; i < kDegree; ++i) {
        // 16807 * word mod (2^31 - 1) without overflowing 32 bits.
        int32_t high = word / 127773;
        int32_t low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0) word += 2147483647;
        state.table[i] = word;
    }
    for (int i = 0; i < kWarmUp; ++i) Draw(state);
    return state;
}

// Until the first engine object starts it, the source runs as if seeded with 1.
constinit GeneratorState g_state = Seeded(1);
bool g_seedFixed = false;
unsigned int g_fixedSeed = 0;

}  // namespace

void CRandom::SetSeed(unsigned int seed) {
    g_seedFixed = true;
    g_fixedSeed = seed;
    g_state = Seeded(seed);
}

void CRandom::Start() { g_state = Seeded(g_seedFixed ? g_fixedSeed : static_cast<unsigned int>(std::time(nullptr))); }

int32_t CRandom::Next() { return Draw(g_state); }
