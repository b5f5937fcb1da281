// The random source: the classic C library sequence for every seed, and a fixed seed surviving the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/random.h"

namespace {

std::vector<int32_t> Draws(int count) {
    std::vector<int32_t> draws;
    for (int i = 0; i < count; ++i) draws.push_back(CRandom::Next());
    return draws;
}

#ifdef __GLIBC__
// Shows recorded with a seed (and their reference pictures) were made with the C library's rand().
TEST(Random, DrawsTheCLibrarySequenceForEverySeed) {
    for (unsigned int seed : {0u, 1u, 7u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        std::srand(seed);
        std::vector<int32_t> expected;
        for (int i = 0; i < 2000; ++i) expected.push_back(std::rand());
        CRandom::SetSeed(seed);
        EXPECT_EQ(Draws(2000), expected) << "seed " << seed;
    }
}
#endif

TEST(Random, FixedSeedRestartsTheSameSequence) {
    CRandom::SetSeed(42);
    std::vector<int32_t> first = Draws(50);
    CRandom::Start();
    EXPECT_EQ(Draws(50), first);
    CRandom::SetSeed(43);
    EXPECT_NE(Draws(50), first);
}

TEST(Random, DerivedDrawsStayInTheirRanges) {
    CRandom::SetSeed(3);
    for (int i = 0; i < 10000; ++i) {
        int32_t value = CRandom::Short();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 0x7FFF);
        float unit = CRandom::Unit();
        EXPECT_GE(unit, 0.0f);
        EXPECT_LT(unit, 1.0f);
        float inclusive = CRandom::UnitInclusive();
        EXPECT_GE(inclusive, 0.0f);
        EXPECT_LE(inclusive, 1.0f);
        int32_t bounded = CRandom::Int(7);
        EXPECT_GE(bounded, 0);
        EXPECT_LT(bounded, 7);
    }
}

}  // namespace
