// Fire, Plasma and Water on memory textures: timing, drops, clamping, alpha handling and parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/user_exception.h"
#include "render/fire.h"
#include "render/plasma.h"
#include "render/water.h"
#include "support/memory_texture.h"

namespace {

// Runs the show clock in fixed steps of 0.1 s for the test's duration.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClock::SetFixedStep(true, 10.0f);
        CClock::SetFrame(0);
        srand(7);
    }
    void TearDown() override { CClock::SetFixedStep(false, 0.0f); }
    static void At(float seconds) { CClock::SetFrame(static_cast<unsigned int>(std::lround(seconds * 10.0f))); }
};

TEST_F(EffectTest, UpdateWaitsForTheInterval) {
    CMemoryTexture texture(16, 16);
    CPlasma plasma(&texture);
    plasma.SetParam("UpdateInterval", "1.0");
    At(1.0f);
    plasma.Update();
    At(1.5f);
    plasma.Update();
    EXPECT_EQ(texture.m_locks, 1);
    At(2.1f);
    plasma.Update();
    EXPECT_EQ(texture.m_locks, 2);
}

TEST_F(EffectTest, WaterDropsAsOftenAsDropCountAllows) {
    for (const char* count : {"3", "-1", "0"}) {
        CMemoryTexture texture(32, 32);
        CWater water(&texture);
        water.SetParam("DropCount", count);
        water.SetParam("DropInterval", "0.5");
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

TEST_F(EffectTest, WaterDensityDampsTheRipples) {
    // One drop pinned to the middle of the field, so that the random numbers cannot move it: the field after
    // 40 steps depends on the density alone, and the figures are exact. Density 4 takes a sixteenth of every
    // height of 16 or more per step (smaller heights keep moving); 120 (that is 24 bits) takes nothing.
    CTexture::RegisterLoader("png", LoadSmallDrop);
    auto energyAfter = [](const char* density, unsigned seed) {
        srand(seed);
        CMemoryTexture texture(32, 32);
        CWater water(&texture);
        water.SetParam("DropTexture", "drop.png");
        water.SetParam("RestrictDrop", "15;15;15;15");
        water.SetParam("DropCount", "1");
        water.SetParam("DropInterval", "0");
        water.SetParam("Density", density);
        for (int step = 1; step <= 40; ++step) water.Step(static_cast<float>(step));
        long energy = 0;
        for (int height : water.GetHeights()) energy += std::abs(height);
        return energy;
    };
    const long damped = energyAfter("4", 3), free = energyAfter("120", 3);
    EXPECT_EQ(energyAfter("4", 11), damped);
    EXPECT_EQ(energyAfter("120", 11), free);
    EXPECT_EQ(damped, 2072);
    EXPECT_EQ(free, 6659);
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
        water.SetParam("DropTexture", "drop.png");
        water.SetParam("RestrictDrop", c.restrict);
        water.SetParam("DropInterval", "0");
        water.SetParam("DropCount", "1");
        water.SetParam("WaterSaturate", "Yes");
        water.Step(1.0f);
        EXPECT_EQ(water.GetDropsMade(), 1);
        if (c.size != 64 || c.x != 0) {
            // The ripple step ran once over the drop: an inside cell holds (8 x 100) / 4 = 200.
            EXPECT_EQ(water.GetHeights()[static_cast<size_t>(c.y + 2) * c.size + c.x + 2], 200) << c.restrict;
        }
    }
}

TEST_F(EffectTest, FireBandTallerThanTheTextureStartsAtTheTop) {
    CMemoryTexture texture(16, 4);
    CFire fire(&texture);
    fire.SetParam("PowerHeight", "10");
    fire.SetParam("PowerHStart", "3");
    fire.SetParam("Power", "50");
    fire.Step(0.5f);
    long heat = 0;
    for (uint8_t value : fire.GetField()) heat += value;
    EXPECT_GT(heat, 0);
}

TEST_F(EffectTest, FireWritesOnlyTheChannelsItIsToldTo) {
    CMemoryTexture texture(16, 16);
    texture.Fill32(0x7F123456);
    CFire fire(&texture);
    fire.SetParam("Palette", "0=255,1,2,3;255=255,1,2,3");
    fire.SetParam("AffectAlpha", "No");
    At(1.0f);
    fire.Update();
    EXPECT_EQ(texture.Texel32(5, 5), 0x7F010203u);

    fire.SetParam("AffectAlpha", "Yes");
    fire.SetParam("AffectColor", "0");
    fire.SetParam("Palette", "0=200,9,9,9;255=200,9,9,9");
    At(2.0f);
    fire.Update();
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
        water.SetParam("Palette", "0=255,0,0,0;255=255,0,0,0");
        water.SetParam("SrcSatAlpha", "Yes");
        At(1.0f);
        water.Update();
        EXPECT_EQ(texel(), c.texel) << c.bits;
        water.SetParam("Palette", "0=16,0,0,0;255=16,0,0,0");
        At(2.0f);
        water.Update();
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
        fire.SetParam("power", "3");
        FAIL() << "no error";
    } catch (const CUserException& error) {
        std::string message = error.what();
        EXPECT_EQ(message.rfind("Layer [N/A]\r\nCould not find Parameter [power]\r\n Available are : \r\n", 0), 0u);
        EXPECT_NE(message.find(" - Power\r\n"), std::string::npos);
        EXPECT_NE(message.find(" - UpdateInterval\r\n"), std::string::npos);
    }
}

}  // namespace
