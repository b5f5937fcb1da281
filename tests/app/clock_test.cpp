// The show clock: fixed steps and speed changes.
#include "app/clock.h"

#include <gtest/gtest.h>

#include "app/engine_object.h"

TEST(ClockTest, FixedStepTimeComesFromTheFrameNumber) {
    CEngineObject starter;
    CClock::SetFixedStep(true, 25.0f);
    CClock::SetFrame(50);
    EXPECT_FLOAT_EQ(CClock::Now(), 2.0f);
    CClock::SetFrame(0);
    EXPECT_FLOAT_EQ(CClock::Now(), 0.0f);
    CClock::SetFixedStep(false, 0.0f);
}
