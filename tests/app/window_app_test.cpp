// The application base: handler map, default processing, the message loop and its turns.
#include "app/window_app.h"

#include <gtest/gtest.h>

#include "app/demo_app.h"
#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
// Drives a CWindowApp through direct WindowProcedure calls and posted messages, then checks the
// answers, the quit state and the frames drawn. TestApp fills in the overrides, counts frames and
// can post a quit from inside one, which ends Run without any input. Posted messages sit in a
// queue outside the app object, so the fixture empties it before and after each test. Tests that
// need the loop to turn create the main window first, since Run returns at once without one.
class TestApp : public CWindowApp {
public:
    TestApp() : CWindowApp(nullptr, "", 0) {}
    void Shutdown() override {}
    void RenderFrame() override {
        ++m_frames;
        if (m_quitAtFrame == m_frames) PostQuitMessage(0);
    }
    int m_frames = 0;
    // The frame count goes up from 0, so -1 is never reached and the app does not quit by itself.
    int m_quitAtFrame = -1;
};

class WindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHeadless(true);
        ClearWindowMessages();
    }
    void TearDown() override { ClearWindowMessages(); }
};
}  // namespace

TEST_F(WindowAppTest, TheConfigurationNamesClassTitleAndSize) {
    TestApp app;
    EXPECT_EQ(app.GetClassName(), "KyrelTest");
    // Compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(app.GetTitle(), "Test Show");
    EXPECT_EQ(app.GetWidth(), 320);
    EXPECT_EQ(app.GetHeight(), 240);
}

TEST_F(WindowAppTest, HandlersAnswerFirstAndDefaultProcessingFollowsFalse) {
    TestApp app;
    EXPECT_EQ(CWindowApp::GetCurrent(), &app);
    // The monitor-power command is swallowed; other system commands take the default path.
    EXPECT_EQ(app.WindowProcedure(kWmSysCommand, kScMonitorPower, 2), 1);
    // The system uses the low four bits of a system command for itself, so the command must be
    // recognised with them set.
    EXPECT_EQ(app.WindowProcedure(kWmSysCommand, kScMonitorPower | 2, 2), 1);
    EXPECT_EQ(app.WindowProcedure(kWmSysCommand, kScMinimize, 0), 0);
    int calls = 0;
    // True on the first call only: the second answer of 0 comes from default processing.
    app.AddMessageHandler(kWmPaint, [&](CWindowApp&, uintptr_t, intptr_t) { return ++calls == 1; });
    EXPECT_EQ(app.WindowProcedure(kWmPaint, 0, 0), 1);
    EXPECT_EQ(app.WindowProcedure(kWmPaint, 0, 0), 0);
    // A later handler for the same message takes over: calls stays at 2, so the older one did not
    // run.
    app.AddMessageHandler(kWmPaint, [&](CWindowApp&, uintptr_t, intptr_t) { return true; });
    EXPECT_EQ(app.WindowProcedure(kWmPaint, 0, 0), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(WindowAppTest, EscapeQuitsAfterTheTurnItArrivedIn) {
    TestApp app;
    app.CreateMainWindow();
    ASSERT_TRUE(app.IsWindowActive());
    PostWindowMessage({app.GetWindow()->GetId(), kWmKeyDown, 'A', 0});
    PostWindowMessage({app.GetWindow()->GetId(), kWmKeyDown, kVkEscape, 0});
    // Both keys are queued before Run, so two frames mean one message is taken per turn.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(app.IsQuitRequested());
    EXPECT_FALSE(app.IsWindowActive());
    // One frame per turn: the 'A' turn and the Escape turn.
    EXPECT_EQ(app.m_frames, 2);
}

TEST_F(WindowAppTest, ClosingTheWindowQuits) {
    TestApp app;
    app.CreateMainWindow();
    PostWindowMessage({app.GetWindow()->GetId(), kWmClose, 0, 0});
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(app.IsQuitRequested());
    EXPECT_FALSE(app.GetWindow()->IsVisible());
}

TEST_F(WindowAppTest, TheLoopRendersOncePerTurnWhileTheWindowIsActive) {
    TestApp app;
    app.CreateMainWindow();
    // One message is queued yet five frames are drawn: the loop turns on an empty queue too, and
    // the quit posted in frame 5 prevents a sixth.
    app.m_quitAtFrame = 5;
    PostWindowMessage({app.GetWindow()->GetId(), kWmPaint, 0, 0});
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_frames, 5);
}

TEST_F(WindowAppTest, WithoutAWindowNothingCanArriveSoTheLoopEnds) {
    TestApp app;
    // Nothing here posts a quit, so a loop that kept turning would hang the test.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_frames, 0);
}

TEST_F(WindowAppTest, FunctionKeysSetTheSpeedFactor) {
    struct Case {
        unsigned key;
        bool known;
        float factor;
    } cases[] = {{kVkF1, true, 1.0f},       {kVkF1 + 1, true, 2.0f},  {kVkF1 + 2, true, 3.0f},
                 {kVkF1 + 3, true, 4.0f},   {kVkF1 + 4, true, 10.0f}, {kVkF1 + 5, true, 0.5f},
                 {kVkF1 + 6, true, 0.25f},  {kVkF1 + 7, true, 0.1f},  {kVkF1 + 8, true, 0.05f},
                 {kVkF1 + 9, false, 0.0f},  {kVkF1 + 10, false, 0.0f}, {kVkF12, true, 10.0f},
                 {kVkEscape, false, 0.0f},  {'A', false, 0.0f}};
    for (const Case& test : cases) {
        // Reset for each key, so a factor left by the previous case cannot pass for this one.
        float factor = 0.0f;
        EXPECT_EQ(SpeedFactorForKey(test.key, factor), test.known) << test.key;
        if (test.known) {
            EXPECT_EQ(factor, test.factor) << test.key;
        }
    }
}
