// Layer and modifier bases: alive and visible windows, envelope phases, start times, names and descriptions.
#include <gtest/gtest.h>

#include <regex>

#include "base/user_exception.h"
#include "engine_fixture.h"
#include "support/test_frame.h"

namespace {

using LayerBaseTest = EngineTest;

// The window opens 0.5 s after creation and lasts 1 + 2 + 1 = 4 s, which replaces the LifeTime of
// 99. Age 1.0 is halfway up the rise, 2.0 lies in the stable part, 4.0 is halfway down the fall,
// and 4.5 is the last visible moment.
TEST_F(LayerBaseTest, EnvelopeGivesPhaseAndIntensityByAge) {
    CTestEnvelopeLayer layer;
    layer.SetParam("RisingTime", "1");
    layer.SetParam("StableTime", "2");
    layer.SetParam("FallingTime", "1");
    layer.SetParam("StartTime", "0.5");
    layer.SetParam("LifeTime", "99");  // replaced by the envelope
    // The clock must be set before the creation frame is taken, because the ages below count from
    // 10.
    At(10.0f);
    layer.SetCreationFrame(TestFrame());
    layer.Init();
    EXPECT_FLOAT_EQ(layer.GetLifeTime(), 4.0f);
    struct Case {
        float age;
        const char* phase;
        float intensity;
    } cases[] = {
        {0.2f, "", 0.0f}, {1.0f, "rising", 0.5f}, {2.0f, "stable", 1.0f}, {4.0f, "falling", 0.5f}, {4.5f, "falling", 0.0f},
        {4.6f, "", 0.0f},
    };
    for (const Case& c : cases) {
        // Emptied before each Tick, so an empty phase afterwards proves that no phase method ran
        // and is not left over from the case before.
        layer.m_phase.clear();
        At(10.0f + c.age);
        layer.Tick(TestFrame());
        EXPECT_EQ(layer.m_phase, c.phase) << "age " << c.age;
        if (*c.phase) {
            EXPECT_NEAR(layer.GetIntensity(), c.intensity, 1e-3) << "age " << c.age;
        }
        // Being alive is not being visible: at age 0.2 the layer shows nothing yet but must not be
        // removed.
        EXPECT_EQ(layer.IsAlive(CClock::Now()), c.age <= 4.5f) << "age " << c.age;
    }
}

TEST_F(LayerBaseTest, ZeroLengthEnvelopeIsVisibleOnlyAtItsStart) {
    CTestEnvelopeLayer layer;
    At(1.0f);
    layer.SetCreationFrame(TestFrame());
    layer.Init();
    EXPECT_EQ(layer.GetLifeTime(), 0.0f);
    layer.Tick(TestFrame());
    EXPECT_EQ(layer.m_phase, "falling");
    // The exact intensity of a fall of no length is left open, but it must lie in 0 to 1. A NaN
    // from dividing by zero would fail both comparisons.
    EXPECT_GE(layer.GetIntensity(), 0.0f);
    EXPECT_LE(layer.GetIntensity(), 1.0f);
    layer.m_phase.clear();
    At(1.01f);
    layer.Tick(TestFrame());
    EXPECT_EQ(layer.m_phase, "");
    EXPECT_FALSE(layer.IsAlive(CClock::Now()));
}

TEST_F(LayerBaseTest, PlainLayerVisibilityWindow) {
    // Without a LifeTime the layer never runs out, even 1000 s after its start.
    CTestLayer forever(nullptr);
    forever.SetStartTime(0.0f);
    At(1000.0f);
    EXPECT_TRUE(forever.IsAlive(CClock::Now()));

    CTestLayer layer(nullptr);
    layer.SetParam("StartTime", "1");
    layer.SetParam("LifeTime", "2");
    layer.SetStartTime(0.0f);
    for (float age : {0.5f, 1.0f, 2.0f, 3.0f, 3.01f}) {
        // Cleared for each age, so the size counts the events of this Tick alone.
        EngineEvents().clear();
        At(age);
        layer.Tick(TestFrame());
        // Both ends belong to the window: with StartTime 1 and LifeTime 2, ages 1.0 and 3.0 are
        // visible, while 0.5 and 3.01 are not.
        bool visible = age >= 1.0f && age <= 3.0f;
        EXPECT_EQ(EngineEvents().size(), visible ? 1u : 0u) << "age " << age;
        if (visible) {
            EXPECT_NEAR(layer.GetLocalTime(), age - 1.0f, 1e-4);
        }
        EXPECT_EQ(layer.IsAlive(CClock::Now()), age <= 3.0f) << "age " << age;
    }
}

TEST_F(LayerBaseTest, StartTimeIsTheBaseTime) {
    CTestLayer layer(nullptr);
    // This sets the moment that ages count from. The StartTime parameter is something else, a
    // delay added to that moment.
    layer.SetStartTime(12.5f);
    EXPECT_FLOAT_EQ(layer.GetBaseTime(), 12.5f);
}

TEST_F(LayerBaseTest, NamesAutoDeleteAndDescription) {
    {
        CTestLayer layer(nullptr);
        EXPECT_TRUE(layer.IsAutoDelete());
        layer.SetLocation("intro.txt(12)");
        layer.SetName("title");
        // Giving a name turns automatic deletion off.
        EXPECT_FALSE(layer.IsAutoDelete());
        try {
            layer.SetParam("Unknown", "1");
            FAIL();
        } catch (const CUserException& error) {
            EXPECT_EQ(error.GetMessage().rfind("Layer [Near intro.txt(12) - CTestLayer - title]\r\n", 0), 0u);
            EXPECT_NE(error.GetMessage().find(" - StartTime\r\n"), std::string::npos);
            EXPECT_NE(error.GetMessage().find(" - LifeTime\r\n"), std::string::npos);
        }
    }
    // Checked after the scope has closed, because the line is logged when the layer is destroyed.
    EXPECT_TRUE(Logged("Destroying Layer [title]"));
}

TEST_F(LayerBaseTest, ModifierDefaultNameTimesAndDispatch) {
    {
        CTestModifier modifier(nullptr, nullptr);
        EXPECT_TRUE(modifier.SetParam("StartTime", "0.5"));
        EXPECT_EQ(modifier.GetParam("StartTime"), "0.50");
        modifier.SetParam("StableTime", "2");
        At(3.0f);
        modifier.SetCreationFrame(TestFrame());
        modifier.Init();
        // An unnamed modifier gets its own name followed by one to four hex digits, so the test
        // matches a pattern and not a fixed text.
        EXPECT_TRUE(std::regex_match(modifier.GetName(), std::regex(R"(LensDeform \[[0-9A-F]{1,4}\])"))) << modifier.GetName();
        EXPECT_TRUE(modifier.IsAutoDelete());
        EXPECT_FLOAT_EQ(modifier.GetLifeTime(), 2.0f);
        // Created at 3 with a StartTime of 0.5, the modifier runs from 3.5 to 5.5. With no rise
        // set, 4.0 is already in the stable phase.
        At(4.0f);
        modifier.TickPre(TestFrame());
        EXPECT_EQ(modifier.m_phase, "pre-stable");
        modifier.Tick(TestFrame());
        EXPECT_EQ(modifier.m_phase, "stable");
        EXPECT_STREQ(modifier.GetClassName(), "N/A");
    }
    EXPECT_TRUE(Logged("Destroying Modifier [LensDeform ["));

    CTestModifier named(nullptr, nullptr);
    named.SetName("lens");
    // Init must keep a name that was set before it and not put the generated one in its place.
    named.Init();
    EXPECT_EQ(named.GetName(), "lens");
    EXPECT_FALSE(named.IsAutoDelete());
}

}  // namespace
