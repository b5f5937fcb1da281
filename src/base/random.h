// The show's one pseudo-random source: seeded from the time of day, or fixed by --seed for repeatable shows.
#pragma once

#include <cstdint>

class CRandom {
public:
    // Fixes the seed (--seed, tests): the time of day no longer replaces it.
    static void SetSeed(unsigned int seed);
    // Restarts the sequence from the fixed seed, or from the time of day when none was fixed.
    static void Start();

    // The next draw, 0..2^31-1.
    static int32_t Next();
    // Next() mod bound; bound must be positive.
    static int32_t Int(int32_t bound) { return Next() % bound; }
    // The low 15 bits of a draw, 0..32767: what the effects draw from.
    static int32_t Short() { return Next() & 0x7FFF; }
    // Short() / 32768: 0 <= U < 1.
    static float Unit() { return static_cast<float>(Short()) / 32768.0f; }
    // Short() / 32767: 0 <= U <= 1.
    static float UnitInclusive() { return static_cast<float>(Short()) / 32767.0f; }
};
