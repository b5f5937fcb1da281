// The flash layer on the recording device.
#include "layers/flash.h"

#include "layer_fixture.h"

namespace {

using FlashTest = LayerTest;

// Takes one flash forward through its rise and fall and checks the recorded draw at each moment.
// Afterwards the device must have its lighting and blending back, and the layer must count as
// finished.
TEST_F(FlashTest, BrightensTheWholeScreenAdditivelyByTheIntensity) {
    auto flash = Make<CFlash>({{"RisingTime", "0.2"}, {"StableTime", "0"}, {"FallingTime", "1"}});
    EXPECT_EQ(flash->GetName().rfind("Flash Layer [", 0), 0u);
    EXPECT_TRUE(flash->IsAutoDelete());

    // The rise lasts 0.2 s and the fall 1 s: 0.1 s is half way up, 0.7 s is 0.5 s into the fall,
    // and 1.15 s leaves 1 - 0.95 = 0.05.
    struct Moment {
        float time, level;
    } moments[] = {{0.1f, 0.5f}, {0.2f, 1.0f}, {0.7f, 0.5f}, {1.15f, 0.05f}};
    for (const Moment& m : moments) {
        auto draws = TickAt(*flash, {m.time});
        ASSERT_EQ(draws.size(), 1u) << m.time;
        const RecordedDraw& draw = draws[0];
        EXPECT_NEAR(draw.state.material.emissive[1], m.level, 1e-4) << m.time;
        EXPECT_TRUE(draw.state.lighting);
        EXPECT_TRUE(draw.state.alphaBlend);
        EXPECT_EQ(draw.state.srcBlend, kBlendOne);
        EXPECT_EQ(draw.state.destBlend, kBlendOne);
        EXPECT_EQ(draw.state.stages[0].alphaOp, kAlphaOpSelectArg1);
        LayerBounds b = BoundsOf(draw.vertices);
        EXPECT_FLOAT_EQ(b.minX, -0.5f);
        EXPECT_FLOAT_EQ(b.maxY, 0.5f);
    }
    EXPECT_FALSE(m_device.GetState().lighting);
    EXPECT_FALSE(m_device.GetState().alphaBlend);
    // Gone after the fall.
    EXPECT_TRUE(TickAt(*flash, {1.3f}).empty());
    // The envelope ends at 0.2 + 0 + 1 = 1.2 s.
    EXPECT_FALSE(flash->IsAlive(CClock::Now()));
    flash->Release();
}

}  // namespace
