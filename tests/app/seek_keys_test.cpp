// The keys of a playing show: Left/Right, Home, Page Up/Down, Space, '.' and T, driven on a headless player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "base/clock.h"
#include "child_process.h"
#include "headless_player.h"
#include "engine/timeline.h"
#include "platform/dialog_renderer.h"
#include "platform/events.h"
#include "platform/sdl_window.h"
#include "render/device.h"
#include "support/command_run.h"

namespace {


}  // namespace

TEST(SeekKeys, SeekPauseAndStepLandOnPlayedPictures) {
    const std::string demo = BinDir() + "/../demo";
    if (BinDir().empty() || access((demo + "/show.txt").c_str(), R_OK) != 0) GTEST_SKIP() << "no bundled show";
    ChildResult child = RunInChild([&]() {
        UseHeadlessOptions(HeadlessOptions(demo + "/DefaultConfig.xml", 25.0f, 3));
        CDemoApp player(nullptr, "NoSound", 0);
        CHILD_CHECK(player.Init(), "init");
        CTimeline& timeline = *player.GetTimeline();
        auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) player.RenderFrame();
        };
        auto press = [&](unsigned key) { player.OnKeyDown(key, 0); };

        // Played: frame 81 of part one from its start (Home starts the part again).
        frames(30);
        press(kVkHome);
        CHILD_CHECK(timeline.GetPartNumber() == 1 && timeline.GetPartTime() == 0.0f, "home");
        frames(82);
        const std::vector<uint8_t> played = Picture(player);
        const float playedTime = timeline.GetPartTime();

        // One second back from frame 105 draws frame 81 next, as playing on from frame 105 would draw 106.
        press(kVkHome);
        frames(106);
        press(kVkLeft);
        frames(1);
        CHILD_CHECK(std::fabs(timeline.GetPartTime() - playedTime) < 1e-4f, "time after Left");
        CHILD_CHECK(Picture(player) == played, "picture after Left");
        // One second on from frame 55 draws frame 81 next.
        press(kVkHome);
        frames(56);
        press(kVkRight);
        frames(1);
        CHILD_CHECK(Picture(player) == played, "picture after Right");

        // Paused: time and picture hold; '.' steps one frame, as playing would.
        press(kVkSpace);
        CHILD_CHECK(player.IsPaused(), "paused");
        frames(3);
        CHILD_CHECK(timeline.GetPartTime() == playedTime && Picture(player) == played, "held while paused");
        press(kVkOemPeriod);
        frames(3);
        const float stepped = timeline.GetPartTime();
        CHILD_CHECK(std::fabs(stepped - playedTime - 0.04f) < 1e-4f, "one step");
        // A seek while paused draws the frame sought and holds it.
        press(kVkLeft);
        frames(3);
        CHILD_CHECK(player.IsPaused() && std::fabs(timeline.GetPartTime() - (stepped - 0.96f)) < 1e-4f, "seek while paused");
        press(kVkSpace);
        frames(1);
        CHILD_CHECK(!player.IsPaused() && timeline.GetPartTime() > stepped - 0.96f, "going on");

        // Page Down and Page Up: the start of the next and the previous part.
        press(kVkNext);
        frames(1);
        CHILD_CHECK(timeline.GetPartNumber() == 2 && timeline.GetPartTime() == 0.0f, "page down");
        press(kVkPrior);
        frames(1);
        CHILD_CHECK(timeline.GetPartNumber() == 1 && timeline.GetPartTime() == 0.0f, "page up");
        press(kVkPrior);
        CHILD_CHECK(timeline.GetPartNumber() == 1, "page up on the first part");
        // T: the timeline over the picture; the frame after it draws as if it had never been there.
        press(kVkHome);
        press('T');
        CHILD_CHECK(player.IsTimelineOverlayShown(), "overlay on");
        frames(82);
        CHILD_CHECK(Picture(player) != played, "the overlay shows");
        press(kVkHome);
        frames(81);
        press('T');
        frames(1);
        CHILD_CHECK(Picture(player) == played, "the frame after the overlay");

        player.Shutdown();
        std::printf("done\n");
        return 0;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("done"), std::string::npos) << child.output;
}

TEST(SeekKeys, InRealTimeASeekLeavesTheClockRunningFromTheTimeSought) {
    const std::string demo = BinDir() + "/../demo";
    if (BinDir().empty() || access((demo + "/show.txt").c_str(), R_OK) != 0) GTEST_SKIP() << "no bundled show";
    ChildResult child = RunInChild([&]() {
        UseHeadlessOptions(HeadlessOptions(demo + "/DefaultConfig.xml"));
        CDemoApp player(nullptr, "NoSound", 0);
        CHILD_CHECK(player.Init(), "init");
        CTimeline& timeline = *player.GetTimeline();
        player.RenderFrame();
        const auto pressed = std::chrono::steady_clock::now();
        const float before = timeline.GetPartTime();
        player.OnKeyDown(kVkRight, 0);
        const float after = timeline.GetPartTime();
        // One second on from the time at the key, which is later than `before` by at most the real time the
        // two readings took (however loaded the machine).
        const float taken = std::chrono::duration<float>(std::chrono::steady_clock::now() - pressed).count();
        CHILD_CHECK(!CClock::IsFixedStep(), "the clock runs in real time again");
        CHILD_CHECK(after > before + 0.9f && after < before + 1.1f + taken, "one second on");
        usleep(100000);
        CHILD_CHECK(timeline.GetPartTime() > after + 0.05f, "the clock goes on");
        player.OnKeyDown(kVkSpace, 0);
        const float held = timeline.GetPartTime();
        usleep(100000);
        player.RenderFrame();
        CHILD_CHECK(std::fabs(timeline.GetPartTime() - held) < 0.02f, "paused");
        player.OnKeyDown(kVkSpace, 0);
        usleep(100000);
        CHILD_CHECK(timeline.GetPartTime() > held + 0.05f && CClock::GetSpeed() == 1.0f, "going on at its speed");
        player.Shutdown();
        std::printf("done\n");
        return 0;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("done"), std::string::npos) << child.output;
}
