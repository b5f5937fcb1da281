// Fire, Plasma and Water on memory textures: timing, drops, clamping, alpha handling and parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/user_exception.h"
#include "render/fire.h"
#include "render/plasma.h"
#include "render/water.h"
#include "support/memory_texture.h"

namespace {

class EffectTest : public ::testing::Test {
protected:
    // Kept by the clock's first Init too, which would otherwise seed from the time of day.
    void SetUp() override { CRandom::SetSeed(7); }
};

TEST_F(EffectTest, UpdateWaitsForTheInterval) {
    CMemoryTexture texture(16, 16);
    CPlasma plasma(&texture);
    plasma.SetParam("UpdateInterval", "1.0", 0.0f);
    plasma.Update(1.0f);
    plasma.Update(1.5f);
    EXPECT_EQ(texture.m_locks, 1);
    plasma.Update(2.1f);
    EXPECT_EQ(texture.m_locks, 2);
}

TEST_F(EffectTest, WaterDropsAsOftenAsDropCountAllows) {
    for (const char* count : {"3", "-1", "0"}) {
        CMemoryTexture texture(32, 32);
        CWater water(&texture);
        water.SetParam("DropCount", count, 0.0f);
        water.SetParam("DropInterval", "0.5", 0.0f);
        for (int step = 1; step <= 100; ++step) water.Step(step * 0.6f);
        int expected = std::string(count) == "3" ? 3 : std::string(count) == "0" ? 0 : 100;
        EXPECT_EQ(water.GetDropsMade(), expected) << "DropCount " << count;
    }
}

// A 3 x 3 drop image of full height: the drop lands as a block of 127.
void LoadSmallDrop(const std::string&, std::vector<unsigned char>& pixels, int& width, int& height) {
    width = height = 3;
    pixels.assign(3 * 3 * 3, 255);
}

// The ripple rule written out plainly, on a 32 x 32 field whose current heights start as the 3 x 3 block of 127
// at 15..17: new = (sum of the 8 neighbours >> 2) - previous, then new -= new >> shift; the fields swap.
long RippleModelEnergy(int shift, int steps) {
    constexpr int kSide = 32;
    std::vector<int> previous(kSide * kSide, 0), current(kSide * kSide, 0);
    for (int y = 15; y <= 17; ++y)
        for (int x = 15; x <= 17; ++x) current[y * kSide + x] = 127;
    for (int step = 0; step < steps; ++step) {
        std::vector<int> next = previous;
        for (int y = 1; y < kSide - 1; ++y)
            for (int x = 1; x < kSide - 1; ++x) {
                int sum = -current[y * kSide + x];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += current[(y + dy) * kSide + x + dx];
                const int value = (sum >> 2) - previous[y * kSide + x];
                next[y * kSide + x] = value - (value >> shift);
            }
        previous = current;
        current = next;
    }
    long energy = 0;
    for (int height : current) energy += std::abs(height);
    return energy;
}

TEST_F(EffectTest, WaterDensityDampsTheRipples) {
    // One drop pinned to the middle of the field, so that the random numbers cannot move it: the field
    // depends on the density alone, and the figures are exact. Density 4 takes a sixteenth of every height of
    // 16 or more per step (smaller heights keep moving); 120 (that is 24 bits) takes nothing from a positive one.
    CTexture::RegisterLoader("png", LoadSmallDrop);
    auto energyAfter = [](const char* density, unsigned seed, int steps) {
        CRandom::SetSeed(seed);
        CMemoryTexture texture(32, 32);
        CWater water(&texture);
        water.SetParam("DropTexture", "drop.png", 0.0f);
        water.SetParam("RestrictDrop", "15;15;15;15", 0.0f);
        water.SetParam("DropCount", "1", 0.0f);
        water.SetParam("DropInterval", "0", 0.0f);
        water.SetParam("Density", density, 0.0f);
        for (int step = 1; step <= steps; ++step) water.Step(static_cast<float>(step));
        long energy = 0;
        for (int height : water.GetHeights()) energy += std::abs(height);
        return energy;
    };
    // The first step by hand, from the block of 127 (255 >> 1) and a previous field of 0: the centre sees 8
    // blocks (254), an edge's middle 5 (158), a corner 3 (95); outside, a cell beside an edge's middle sees
    // 3 (95), one beside a corner 2 (63, eight of them), one diagonal to a corner 1 (31). Undamped:
    // 254 + 4 x 158 + 4 x 95 + 4 x 95 + 8 x 63 + 4 x 31 = 2274. Density 4 takes h >> 4 from each:
    // 239 + 4 x 149 + 4 x 90 + 4 x 90 + 8 x 60 + 4 x 30 = 2155.
    EXPECT_EQ(energyAfter("120", 3, 1), 2274);
    EXPECT_EQ(energyAfter("4", 3, 1), 2155);
    EXPECT_EQ(RippleModelEnergy(24, 1), 2274);
    EXPECT_EQ(RippleModelEnergy(4, 1), 2155);
    // Forty steps: as the plain model gives them, whatever the seed.
    const long damped = energyAfter("4", 3, 40), free = energyAfter("120", 3, 40);
    EXPECT_EQ(energyAfter("4", 11, 40), damped);
    EXPECT_EQ(energyAfter("120", 11, 40), free);
    EXPECT_EQ(damped, RippleModelEnergy(4, 40));
    EXPECT_EQ(free, RippleModelEnergy(24, 40));
    EXPECT_LT(damped * 3, free);
}

// A 20 x 20 drop image whose first byte is 200 everywhere.
void LoadBigDrop(const std::string&, std::vector<unsigned char>& pixels, int& width, int& height) {
    width = height = 20;
    pixels.assign(20 * 20 * 3, 200);
}

TEST_F(EffectTest, DropImagesLandInsideTheField) {
    CTexture::RegisterLoader("png", LoadBigDrop);
    struct Case {
        int size;
        const char* restrict;
        int x, y;  // a cell the drop must cover
    } cases[] = {
        {8, "", 1, 1},                   // larger than the texture: lands at 1, 1, clipped
        {64, "30;30;40;40", 30, 40},     // pinned by the bounds
        {64, "100;-1;100;-1", 0, 0},      // a bound past the edge: nothing written outside
    };
    for (const Case& c : cases) {
        CMemoryTexture texture(c.size, c.size);
        CWater water(&texture);
        water.SetParam("DropTexture", "drop.png", 0.0f);
        water.SetParam("RestrictDrop", c.restrict, 0.0f);
        water.SetParam("DropInterval", "0", 0.0f);
        water.SetParam("DropCount", "1", 0.0f);
        water.SetParam("WaterSaturate", "Yes", 0.0f);
        water.Step(1.0f);
        EXPECT_EQ(water.GetDropsMade(), 1);
        if (c.size != 64 || c.x != 0) {
            // The ripple step ran once over the drop: an inside cell holds (8 x 100) / 4 = 200.
            EXPECT_EQ(water.GetHeights()[static_cast<size_t>(c.y + 2) * c.size + c.x + 2], 200) << c.restrict;
        }
    }
}

TEST_F(EffectTest, FireBandTallerThanTheTextureStartsAtTheTop) {
    // One step on 16 x 4: the heat goes into the band's rows, then the spread writes row r + 1 from rows r - 1,
    // r and r + 1 (r = 1, 2), so row 2 shows heat in rows 0 to 2, row 3 heat in rows 1 to 3, and rows 0 and
    // 1 stay cold. Fifty three-texel splats a row leave no heated row cold.
    struct Case {
        const char* height;
        const char* start;
        bool row2, row3;
    } cases[] = {
        {"10", "3", true, true},   // taller than the texture: rows 0 to 3
        {"2", "3", true, true},    // past the bottom: moved up to rows 2 and 3
        {"1", "3", false, true},   // row 3 alone
        {"1", "0", true, false},   // row 0 alone
    };
    for (const Case& c : cases) {
        CMemoryTexture texture(16, 4);
        CFire fire(&texture);
        fire.SetParam("PowerHeight", c.height, 0.0f);
        fire.SetParam("PowerHStart", c.start, 0.0f);
        fire.SetParam("Power", "50", 0.0f);
        fire.Step(0.5f);
        auto rowHeat = [&](int row) {
            long heat = 0;
            for (int x = 0; x < 16; ++x) heat += fire.GetField()[static_cast<size_t>(row) * 16 + x];
            return heat;
        };
        SCOPED_TRACE(testing::Message() << "PowerHeight " << c.height << ", PowerHStart " << c.start);
        EXPECT_EQ(rowHeat(0), 0);
        EXPECT_EQ(rowHeat(1), 0);
        EXPECT_EQ(rowHeat(2) > 0, c.row2);
        EXPECT_EQ(rowHeat(3) > 0, c.row3);
    }
}

TEST_F(EffectTest, FireWritesOnlyTheChannelsItIsToldTo) {
    CMemoryTexture texture(16, 16);
    texture.Fill32(0x7F123456);
    CFire fire(&texture);
    fire.SetParam("Palette", "0=255,1,2,3;255=255,1,2,3", 0.0f);
    fire.SetParam("AffectAlpha", "No", 0.0f);
    fire.Update(1.0f);
    EXPECT_EQ(texture.Texel32(5, 5), 0x7F010203u);

    fire.SetParam("AffectAlpha", "Yes", 0.0f);
    fire.SetParam("AffectColor", "0", 0.0f);
    fire.SetParam("Palette", "0=200,9,9,9;255=200,9,9,9", 0.0f);
    fire.Update(2.0f);
    EXPECT_EQ(texture.Texel32(5, 5), 0xC8010203u);
}

TEST_F(EffectTest, SrcSatAlphaKeepsTheColourAndClipsTheAlpha) {
    // 32-bit textures keep a byte of alpha, 16-bit ones with an alpha map a nibble.
    struct Case {
        int bits;
        uint32_t texel;
        uint32_t clipped;  // after a palette whose alpha is 16
    } cases[] = {{32, 0x80336699u, 0x10336699u}, {16, 0x8369u, 0x1369u}};
    for (const Case& c : cases) {
        CMemoryTexture texture(16, 16, c.bits, true);
        for (int i = 0; i < 16 * 16; ++i) {
            for (int b = 0; b < c.bits / 8; ++b) texture.m_pixels[i * (c.bits / 8) + b] = uint8_t(c.texel >> (8 * b));
        }
        auto texel = [&] {
            uint32_t value = 0;
            for (int b = 0; b < c.bits / 8; ++b) value |= uint32_t(texture.m_pixels[(3 * 16 + 3) * (c.bits / 8) + b]) << (8 * b);
            return value;
        };
        CWater water(&texture);
        water.SetParam("Palette", "0=255,0,0,0;255=255,0,0,0", 0.0f);
        water.SetParam("SrcSatAlpha", "Yes", 0.0f);
        water.Update(1.0f);
        EXPECT_EQ(texel(), c.texel) << c.bits;
        water.SetParam("Palette", "0=16,0,0,0;255=16,0,0,0", 0.0f);
        water.Update(2.0f);
        EXPECT_EQ(texel(), c.clipped) << c.bits;
    }
}

TEST_F(EffectTest, PlasmaTablesAreCentredAndAnyWidthIsCovered) {
    CMemoryTexture texture(12, 6);
    CPlasma plasma(&texture);
    plasma.Step(0.0f);
    // At t = 0 the windows sit at (W, H/2), (W, H/2), (W, H/2) and (W, H/2) of the 2W x 2H tables.
    auto distance = [](int row, int column) { return std::sqrt(double((6 - row) * (6 - row) + (12 - column) * (12 - column))); };
    for (int x : {0, 11}) {
        double d = distance(3, 12 + x);
        int d1 = static_cast<int>(std::lround(d * 10.0)) & 0xFF;
        int d2 = static_cast<int>(std::lround((std::sin(d * 0.125) + 1.0) * 80.0)) & 0xFF;
        EXPECT_EQ(plasma.GetIndices()[x], static_cast<uint8_t>(d1 + 3 * d2)) << x;
    }
    CMemoryTexture empty(0, 0);
    EXPECT_THROW(
        {
            try {
                CPlasma invalid(&empty);
            } catch (const CUserException& error) {
                EXPECT_STREQ(error.what(), "Invalid Texture for Plasma");
                throw;
            }
        },
        CUserException);
}

TEST_F(EffectTest, UnknownParameterListsTheDeclaredOnes) {
    CMemoryTexture texture(8, 8);
    CFire fire(&texture);
    try {
        fire.SetParam("power", "3", 0.0f);
        FAIL() << "no error";
    } catch (const CUserException& error) {
        std::string message = error.what();
        EXPECT_EQ(message.rfind("Layer [N/A]\r\nCould not find Parameter [power]\r\n Available are : \r\n", 0), 0u);
        EXPECT_NE(message.find(" - Power\r\n"), std::string::npos);
        EXPECT_NE(message.find(" - UpdateInterval\r\n"), std::string::npos);
    }
}

}  // namespace
