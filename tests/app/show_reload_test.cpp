// --watch: the watcher's pace with bursts of saves, and a headless player reloading an edited, a broken and a
// repaired show at the time it plays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "app/show_watcher.h"
#include "child_process.h"
#include "headless_player.h"
#include "engine/timeline.h"
#include "platform/dialog_renderer.h"
#include "platform/events.h"
#include "platform/sdl_window.h"
#include "render/device.h"
#include "support/command_run.h"
#include "support/image_builder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }


// What happens to the files of a folder, in order: the player's progress, known without guessing how long it
// takes. Only what happens after it is made is seen.
class FolderEvents {
public:
    explicit FolderEvents(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_MOVED_TO);
    }
    ~FolderEvents() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Usable() const { return m_fd >= 0; }
    // True at the next event of one of the kinds on the file, false when none comes within the time given.
    bool WaitFor(const std::string& name, uint32_t kinds, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (m_pending.empty()) ReadSome();
            while (!m_pending.empty()) {
                const auto [mask, file] = m_pending.front();
                m_pending.erase(m_pending.begin());
                if (file == name && (mask & kinds)) return true;
            }
        }
        return false;
    }

private:
    void ReadSome() {
        pollfd readable{m_fd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        const ssize_t count = read(m_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            m_pending.emplace_back(event->mask, event->len ? std::string(event->name) : std::string());
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    int m_fd;
    std::vector<std::pair<uint32_t, std::string>> m_pending;
};

std::string Show(const std::string& scale) {
    return "PART {\n  TIME 0 {\n    CREATE GFXLayer {\n      Texture \"pic.png\";\n      XScale " + scale +
           ";\n      YScale " + scale + ";\n      RisingTime 1;\n      StableTime 100;\n    }\n  }\n"
           "  TIME 50 { PARTEND; }\n}\n";
}

}  // namespace

TEST(ShowWatcher, ABurstOfSavesGivesOneReloadOnceQuiet) {
    char folder[] = "watch_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/show.txt";
    WriteText(file, "one");
    CShowWatcher watcher;
    watcher.Watch(std::vector<std::string>{file, std::string(folder) + "/nowhere.txt"});
    EXPECT_EQ(watcher.GetWatchedCount(), 1u);
    EXPECT_FALSE(watcher.ShouldReload(0.0));

    // Saves faster than the looks, the same size each time: none reloads while they go on.
    double now = 0.0;
    for (int save = 0; save < 40; ++save) {
        WriteText(file, "v" + std::to_string(save % 10) + "x");
        now += 0.01;
        EXPECT_FALSE(watcher.ShouldReload(now)) << save;
        if (save % 10 == 9) {
            now += CShowWatcher::kLookInterval;
            EXPECT_FALSE(watcher.ShouldReload(now)) << "a save was seen: the reload waits for a quiet look";
        }
    }
    // Quiet: exactly one reload, then nothing.
    now += CShowWatcher::kLookInterval;
    EXPECT_TRUE(watcher.ShouldReload(now));
    for (int look = 0; look < 4; ++look) EXPECT_FALSE(watcher.ShouldReload(now += CShowWatcher::kLookInterval));

    // A deleted file is a change too, and so is its return.
    std::remove(file.c_str());
    EXPECT_FALSE(watcher.ShouldReload(now += CShowWatcher::kLookInterval));
    EXPECT_TRUE(watcher.ShouldReload(now += CShowWatcher::kLookInterval));
    WriteText(file, "back");
    EXPECT_FALSE(watcher.ShouldReload(now += CShowWatcher::kLookInterval));
    EXPECT_TRUE(watcher.ShouldReload(now += CShowWatcher::kLookInterval));
}

TEST(ShowReload, EditsReloadAtTheSameTimeAndBrokenSavesKeepTheShow) {
    char made[] = "reload_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    char absolute[4096] = "";
    ASSERT_NE(getcwd(absolute, sizeof absolute), nullptr);
    const std::string dir = std::string(absolute) + "/" + made;
    WriteText(dir + "/DefaultConfig.xml",
              "<Kyrel><Window Class=\"Kyrel\" Name=\"Reload\" Width=\"160\" Height=\"120\"/><Startup ID=\"0\"/>"
              "<Script Name=\"show.txt\"/><DefaultFont Name=\"font1.png\"/></Kyrel>");
    PngLayout rgb{2, 8};
    ASSERT_TRUE(WriteBytes(dir + "/pic.png", BuildPng(32, 32, rgb)));
    WriteText(dir + "/show.txt", Show("0.5"));

    ChildResult child = RunInChild([&]() {
        CommandLineOptions options = HeadlessOptions(dir + "/DefaultConfig.xml", 25.0f, 1);
        options.watch = true;
        UseHeadlessOptions(options);
        CDemoApp player(nullptr, "NoSound", 0);
        CHILD_CHECK(player.Init(), "init");
        auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) player.RenderFrame();
        };
        frames(20);
        const std::vector<uint8_t> before = Picture(player);
        const float time = player.GetTimeline()->GetPartTime();

        // A changed value: the new show at the same time, with the picture of playing the new show there.
        WriteText("show.txt", Show("0.8"));
        CHILD_CHECK(player.ReloadShow(), "reload of the edited script");
        CHILD_CHECK(player.GetTimeline()->GetPartTime() == time, "same time after the reload");
        frames(1);
        const std::vector<uint8_t> edited = Picture(player);
        CHILD_CHECK(edited != before, "the edit shows");
        player.OnKeyDown(kVkHome, 0);
        frames(21);
        CHILD_CHECK(Picture(player) == edited, "the reloaded picture is the played one");

        // A save cut short, then one that does not parse: the show goes on, the message is drawn over it.
        frames(1);
        const std::vector<uint8_t> unbroken = Picture(player);
        player.OnKeyDown(kVkHome, 0);
        frames(21);
        const CTimeline* playing = player.GetTimeline();
        WriteText("show.txt", Show("0.8").substr(0, 40));
        CHILD_CHECK(!player.ReloadShow(), "a script cut short is refused");
        CHILD_CHECK(player.GetTimeline() == playing, "the old show stays");
        CHILD_CHECK(player.GetReloadMessage().find("show.txt(3)") != std::string::npos, "the message says where");
        WriteText("show.txt", "PART {\n  TIME soon {\n  }\n}\n");
        CHILD_CHECK(!player.ReloadShow(), "a broken script is refused");
        CHILD_CHECK(player.GetTimeline() == playing, "the old show still stays");
        CHILD_CHECK(player.GetReloadMessage().find("show.txt(2)") != std::string::npos, "the message says where");
        frames(1);
        CHILD_CHECK(player.GetTimeline()->GetPartTime() > 0.8f, "the old show plays on");
        CHILD_CHECK(Picture(player) != unbroken, "the message is on the picture");

        // A picture gone: refused the same way, the old show keeps its picture. Both repaired: the message goes.
        std::remove("pic.png");
        CHILD_CHECK(!player.ReloadShow({"pic.png"}), "a missing picture is refused");
        CHILD_CHECK(player.GetReloadMessage().find("pic.png") != std::string::npos, "the message names the picture");
        CHILD_CHECK(player.GetTimeline() == playing, "the old show stays when a picture is gone");
        WriteText("show.txt", Show("0.8"));
        CHILD_CHECK(WriteBytes("pic.png", BuildPng(32, 32, PngLayout{2, 8})), "picture back");
        CHILD_CHECK(player.ReloadShow({"show.txt", "pic.png"}), "repaired");
        CHILD_CHECK(player.GetReloadMessage().empty(), "the message is gone");
        player.OnKeyDown(kVkHome, 0);
        frames(22);
        CHILD_CHECK(Picture(player) == unbroken, "the repaired show plays as before");

        // A changed picture is read again though the show holds it.
        player.OnKeyDown(kVkHome, 0);
        frames(21);
        CHILD_CHECK(WriteBytes("pic.png", BuildPng(16, 64, PngLayout{2, 8})), "new picture");
        CHILD_CHECK(player.ReloadShow({"pic.png"}), "reload of the picture");
        frames(1);
        CHILD_CHECK(Picture(player) != unbroken, "the new picture shows");
        player.Shutdown();
        std::printf("done\n");
        return 0;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("done"), std::string::npos) << child.output;
}

TEST(ShowReload, HostileSavesNeverStopThePlayerWhichEndsOnTheLastGoodVersion) {
    char made[] = "hostile_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    char absolute[4096] = "";
    ASSERT_NE(getcwd(absolute, sizeof absolute), nullptr);
    const std::string dir = std::string(absolute) + "/" + made;
    WriteText(dir + "/DefaultConfig.xml",
              "<Kyrel><Window Class=\"Kyrel\" Name=\"Reload\" Width=\"160\" Height=\"120\"/><Startup ID=\"0\"/>"
              "<Script Name=\"show.txt\"/><DefaultFont Name=\"font1.png\"/></Kyrel>");
    const std::vector<unsigned char> picture = BuildPng(32, 32, PngLayout{2, 8});
    ASSERT_TRUE(WriteBytes(dir + "/pic.png", picture));
    auto longShow = [](const std::string& scale) {
        std::string show = Show(scale);
        return show.replace(show.find("TIME 50"), 7, "TIME 100000");
    };
    WriteText(dir + "/show.txt", longShow("0.5"));
    const std::string shot = dir + "/last.png";

    int status = -1;
    std::string output;
    const std::string pidFile = dir + "/player.pid";
    auto events = std::make_unique<FolderEvents>(dir);
    ASSERT_TRUE(events->Usable());
    std::thread player([&] {
        output = RunCommand("cd '" + dir + "' && { '" + BinDir() +
                                "/kyrel' --headless --watch --mode 160x120x32 --fps 25 --seed 1 --screenshot '" + shot +
                                "' NoSound 2>&1 & echo $! > '" + pidFile + "'; wait $!; }",
                            &status);
    });
    // The saves start once the first version plays (its picture read): a show that never loaded is not kept
    // going by --watch, it ends with its error as it does without.
    const bool started = events->WaitFor("pic.png", IN_CLOSE_NOWRITE, std::chrono::seconds(60));
    // A second of saves as fast as they go: cut short, replaced by renaming, the picture deleted and back.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int save = 0; started && std::chrono::steady_clock::now() < until; ++save) {
        const std::string text = longShow(save % 2 ? "0.3" : "0.7");
        switch (save % 4) {
            case 0: WriteText(dir + "/show.txt", text.substr(0, text.size() / 3)); break;
            case 1:
                WriteText(dir + "/next.txt", text);
                std::rename((dir + "/next.txt").c_str(), (dir + "/show.txt").c_str());
                break;
            case 2: std::remove((dir + "/pic.png").c_str()); break;
            default: WriteBytes(dir + "/pic.png", picture); break;
        }
    }
    // The last save is good and shows nothing: the picture at the end is black, with no message over it. Dated
    // ten seconds back, the watcher does not read it to compare its bytes (it does so for files saved in the
    // last two seconds), so the first read of it after it is renamed into place is the reload's.
    events = std::make_unique<FolderEvents>(dir);
    WriteBytes(dir + "/pic.png", picture);
    WriteText(dir + "/last.txt", "PART {\n  TIME 100000 { PARTEND; }\n}\n");
    timespec dated[2] = {};
    clock_gettime(CLOCK_REALTIME, &dated[0]);
    dated[0].tv_sec -= 10;
    dated[1] = dated[0];
    const bool saved = utimensat(AT_FDCWD, (dir + "/last.txt").c_str(), dated, 0) == 0 &&
                       std::rename((dir + "/last.txt").c_str(), (dir + "/show.txt").c_str()) == 0;
    // The reload draws the new show in the frame it happens in; a quit signal (as Ctrl+C gives) is taken at
    // the start of the next one.
    const bool reloaded = started && saved && events->WaitFor("show.txt", IN_MOVED_TO, std::chrono::seconds(5)) &&
                          events->WaitFor("show.txt", IN_OPEN, std::chrono::seconds(60)) &&
                          events->WaitFor("show.txt", IN_CLOSE_NOWRITE, std::chrono::seconds(60));
    std::ifstream pidText(pidFile);
    int pid = 0;
    pidText >> pid;
    if (pid > 0) kill(pid, SIGTERM);
    player.join();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(started) << "the player never read its picture\n" << output;
    EXPECT_TRUE(reloaded) << "the last save was never read\n" << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("rror report"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << output;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    png_image_free(&image);
    size_t lit = 0;
    for (unsigned char value : rgb) lit += value != 0;
    EXPECT_EQ(lit, 0u) << "the last picture is not the last good version's";
}
