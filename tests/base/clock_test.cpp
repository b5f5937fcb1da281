// The show clock: speed changes without a jump, fixed steps, on a counter the test drives.
#include "base/clock.h"

#include <gtest/gtest.h>

#include "base/engine_object.h"

namespace {
int64_t g_counter = 0;
int64_t TestCounter() { return g_counter; }

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        CEngineObject starter;
        g_counter = 1'000'000'000'000;
        CClock::SetCounterSource(TestCounter);
        CClock::Restart();
    }
    void TearDown() override {
        CClock::SetCounterSource(nullptr);
        CClock::Restart();
    }
    static void AdvanceSeconds(double seconds) { g_counter += static_cast<int64_t>(seconds * 1e9); }
};
}  // namespace

TEST_F(ClockTest, SpeedChangesContinueFromTheCurrentShowTime) {
    // Each step: real seconds passing, then an optional new speed, then the show time expected.
    struct Step {
        double realSeconds;
        float newSpeed;  // 0: no change
        float expectedShowTime;
    } steps[] = {
        {0.0, 0.0f, 0.0f},   {10.0, 0.0f, 10.0f},  // before any change: real seconds since start
        {0.0, 2.0f, 10.0f},                        // the change itself does not jump
        {1.0, 0.0f, 12.0f},  {1.0, 0.0f, 14.0f},   // two show seconds per real second
        {0.0, 1.0f, 14.0f},  {3.0, 0.0f, 17.0f},   // back to normal from where it was
        {0.0, 0.25f, 17.0f}, {4.0, 0.0f, 18.0f},
    };
    for (const Step& step : steps) {
        AdvanceSeconds(step.realSeconds);
        if (step.newSpeed != 0.0f) {
            CClock::SetSpeed(step.newSpeed);
            EXPECT_EQ(CClock::GetSpeed(), step.newSpeed);
        }
        EXPECT_NEAR(CClock::Now(), step.expectedShowTime, 1e-3f);
    }
}

TEST_F(ClockTest, FixedStepTimeComesFromTheFrameNumberOnly) {
    struct Case {
        float frameRate;
        unsigned int frame;
        float expected;
    } cases[] = {{25.0f, 50, 2.0f}, {25.0f, 0, 0.0f}, {30.0f, 45, 1.5f}, {29.97f, 2997, 100.0f}};
    for (const Case& test : cases) {
        CClock::SetFixedStep(true, test.frameRate);
        CClock::SetFrame(test.frame);
        AdvanceSeconds(123.0);  // real time does not matter
        EXPECT_NEAR(CClock::Now(), test.expected, 1e-3f) << test.frameRate << " " << test.frame;
    }
    CClock::SetFixedStep(false, 0.0f);
    EXPECT_GT(CClock::Now(), 400.0f);
}
