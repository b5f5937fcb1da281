// The entry: each kind of error ends in its report on standard error and status 1; a normal end is 0.
#include "app/entry.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/window_app.h"
#include "base/error.h"
#include "child_process.h"
#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
enum class Failure { None, ConstructorError, InitError, FrameUserError, FrameFault, FrameUnknown, FaultInShutdown,
                     FaultInDestructor };

__attribute__((noinline, noclone)) int ReadAddress(uintptr_t address) {
    int value = 0;
    __asm__ volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
    return value;
}

class FailingApp : public CWindowApp {
public:
    FailingApp(const char* commandLine, Failure failure) : CWindowApp(nullptr, commandLine, 0), m_failure(failure) {
        m_title = "Test Show";
        if (failure == Failure::ConstructorError) ThrowError("Configuration broken");
    }
    ~FailingApp() override {
        if (m_failure == Failure::FaultInDestructor) ReadAddress(0);
    }
    bool Init() override {
        CreateMainWindow();
        if (m_failure == Failure::InitError) ThrowError("Could not find any Hardware module");
        return true;
    }
    void Shutdown() override {
        std::printf("[shutdown]\n");
        if (m_failure == Failure::FaultInShutdown) ReadAddress(8);
    }
    void RenderFrame() override {
        if (++m_frames < 3) return;
        switch (m_failure) {
            case Failure::FrameUserError: ThrowUserError("Script error line %d", 12);
            case Failure::FrameFault:
            case Failure::FaultInShutdown: ReadAddress(0); break;
            case Failure::FrameUnknown: throw 42;
            default: PostQuitMessage(0); break;
        }
    }

private:
    Failure m_failure;
    int m_frames = 0;
};

// The folder of the player: beside this test unless KYREL_BIN_DIR says otherwise.
std::string PlayerFolder() {
    if (const char* folder = std::getenv("KYREL_BIN_DIR")) return folder;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return ".";
    std::string folder(self, static_cast<size_t>(length));
    return folder.substr(0, folder.find_last_of('/'));
}

// The player started without a display from `folder`, its standard output and error together.
ChildResult RunPlayer(const std::string& folder, const std::string& arguments, unsigned timeoutSeconds = 30) {
    return RunInChild(
        [&]() {
            std::string command = "cd \"" + folder + "\" && DISPLAY= WAYLAND_DISPLAY= \"" + PlayerFolder() +
                                  "/kyrel\" " + arguments + " 2>&1";
            int status = std::system(command.c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        },
        timeoutSeconds);
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ChildResult RunApp(Failure failure, const char* commandLine = "") {
    return RunInChild([=]() {
        SetHeadless(true);
        return RunEntry([=](void*, const char* line, int) -> CWindowApp* { return new FailingApp(line, failure); },
                        nullptr, commandLine, 0);
    });
}
}  // namespace

// What a child wrote is compared without the sanitizers' own lines: their warnings and the list of leak
// suppressions used, which a sanitizer build prints at exit between two rules of dashes.
TEST(ChildProcess, SanitizerNotesAreLeftOutOfWhatTheChildWrote) {
    const std::string rule(53, '-');
    const std::string suppressions =
        rule + "\nSuppressions used:\n  count      bytes template\n      2        288 libfontconfig.so\n" + rule + "\n\n";
    struct Case {
        std::string output, kept;
    } cases[] = {
        {"kyrel 0.1.0\n", "kyrel 0.1.0\n"},
        {"no line end", "no line end"},
        {"kyrel 0.1.0\n" + suppressions, "kyrel 0.1.0\n"},
        {"Configuration broken\n" + suppressions + "after\n", "Configuration broken\nafter\n"},
        {"address 0x1F." + suppressions, "address 0x1F."},
        {"==123==WARNING: ASan is ignoring requested __asan_handle_no_return\nmessage\n", "message\n"},
        {"message\n==123==WARNING: last", "message\n"},
        // A rule of the program's own, not followed by the heading, stays.
        {rule + "\ntable\n" + rule + "\n", rule + "\ntable\n" + rule + "\n"},
    };
    for (const Case& test : cases) EXPECT_EQ(WithoutSanitizerNotes(test.output), test.kept) << test.output;
}

TEST(EntryTest, EachErrorKindEndsInItsReportAndStatusOne) {
    struct Case {
        Failure failure;
        const char* commandLine;
        int status;
        const char* output;  // a regular expression for everything written
    } cases[] = {
        {Failure::None, "", 0, "^$"},
        {Failure::ConstructorError, "", 1, "^Configuration broken\n$"},
        {Failure::InitError, "", 1, "^Could not find any Hardware module\n\\[shutdown\\]\n$"},
        {Failure::FrameUserError, "", 1, "^Script error line 12\n\\[shutdown\\]\n$"},
        {Failure::FrameFault, "", 1,
         "^Unhandled exception : \nException ACCESS_VIOLATION \\(0xC0000005\\) at address 0x[0-9A-F]+\\.\n"
         "Trying to read address 0x00000000\\.\n\\[shutdown\\]\n$"},
        {Failure::FrameFault, "TraceEx", 1,
         "^Exception ACCESS_VIOLATION [^\n]*\nTrying to read address 0x00000000\\.\nRegisters      : RAX=[^]*"
         "Traceback :\n\n\t[^\n]*ReadAddress[^]*CWindowApp::Run[^]*\\[shutdown\\]\n$"},
        {Failure::FrameUnknown, "", 1, "^Unhandled Exception\\.\n\\[shutdown\\]\n$"},
        // A second fault while the first is being reported changes neither the report nor the status.
        {Failure::FaultInShutdown, "", 1, "^Unhandled exception : \nException ACCESS_VIOLATION [^\n]*\n"
                                          "Trying to read address 0x00000000\\.\n\\[shutdown\\]\n$"},
        // A fault where no exception may pass (a destructor) still ends in a report.
        {Failure::FaultInDestructor, "", 1, "^Unhandled exception : \nException ACCESS_VIOLATION [^\n]*\n"
                                            "Trying to read address 0x00000000\\.\n$"},
    };
    for (const Case& test : cases) {
        ChildResult child = RunApp(test.failure, test.commandLine);
        EXPECT_TRUE(child.exited) << static_cast<int>(test.failure) << " signal " << child.signal << "\n" << child.output;
        EXPECT_EQ(child.status, test.status) << static_cast<int>(test.failure) << "\n" << child.output;
        EXPECT_TRUE(std::regex_search(child.output, std::regex(test.output))) << static_cast<int>(test.failure)
                                                                              << "\n" << child.output;
    }
}

// The player keeps every processor it was given: the clock agrees across processors, and a binding would
// also bind the GL driver's drawing threads.
TEST(EntryTest, ThePlayerKeepsEveryProcessorItWasGiven) {
    cpu_set_t given;
    CPU_ZERO(&given);
    ASSERT_EQ(sched_getaffinity(0, sizeof(given), &given), 0);
    if (CPU_COUNT(&given) < 2) GTEST_SKIP() << "one processor: nothing to keep";
    ChildResult child = RunInChild([] {
        SetHeadless(true);
        RunEntry([](void*, const char* line, int) -> CWindowApp* { return new FailingApp(line, Failure::None); },
                 nullptr, "", 0);
        cpu_set_t kept;
        CPU_ZERO(&kept);
        sched_getaffinity(0, sizeof(kept), &kept);
        std::printf("%d", CPU_COUNT(&kept));
        return 0;
    });
    EXPECT_EQ(child.output, std::to_string(CPU_COUNT(&given)));
}

TEST(EntryTest, ThePlayerRunsHeadlessForTheFramesAskedAndAnswersItsOptions) {
    // The player sits beside this test unless KYREL_BIN_DIR says otherwise.
    std::string binaryFolder;
    if (const char* folder = std::getenv("KYREL_BIN_DIR")) {
        binaryFolder = folder;
    } else {
        char self[4096];
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(length, 0);
        binaryFolder.assign(self, static_cast<size_t>(length));
        binaryFolder.erase(binaryFolder.find_last_of('/'));
    }
    const char* binaries = binaryFolder.c_str();
    std::string player = std::string(binaries) + "/kyrel";
    struct Case {
        std::string arguments;
        int status;
        const char* output;
        const char* environment = "";
    } cases[] = {
        // Run from a folder without a show: the bundled show beside the player plays.
        {"--headless --frames 3", 0, ""},
        {"--headless --frames 2 --config " + std::string(binaries) + "/../demo/DefaultConfig.xml", 0, ""},
        {"--version", 0, "^kyrel [0-9]+\\.[0-9]+\\.[0-9]+\n$"},
        {"--help", 0, "^Usage: kyrel "},
        {"--help", 0, "without one \\(and without\n--config\\), the show bundled with the player plays\\.\n[^]*  --quiet  "},
        {"--frames", 1, "^kyrel: option '--frames' requires an argument\n"},
        {"--mode 640x480x8", 1, "^kyrel: invalid value '640x480x8' for --mode\n"},
        {"--headless --frames 2 --renderer gles", 0, ""},
        // A driver without OpenGL ES 3.0 stops the OpenGL ES module; it never falls back to another.
        {"--headless --frames 2 --renderer gles", 1, "ABORTING : OpenGL ES 3\\.0 or newer not found, Please fix\\.",
         "MESA_GLES_VERSION_OVERRIDE=2.0 "},
    };
    char emptyFolder[] = "no_show_XXXXXX";
    ASSERT_NE(mkdtemp(emptyFolder), nullptr);
    for (const Case& test : cases) {
        ChildResult child = RunInChild([&]() {
            std::string command = "cd \"" + std::string(emptyFolder) + "\" && " + test.environment +
                                  "DISPLAY= WAYLAND_DISPLAY= \"" + player +
                                  "\" " + test.arguments + " 2>&1";
            int status = std::system(command.c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        });
        EXPECT_EQ(child.status, test.status) << test.arguments << "\n" << child.output;
        EXPECT_TRUE(std::regex_search(child.output, std::regex(test.output))) << test.arguments << "\n" << child.output;
    }
}

TEST(EntryTest, TheExportedEntryTakesOneCommandLine) {
    ChildResult version = RunInChild([] { return WinMain2(nullptr, nullptr, "--version", 1); });
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_search(version.output, std::regex("^kyrel [0-9.]+\n$"))) << version.output;
    ChildResult refused = RunInChild([] { return WinMain2(nullptr, nullptr, "\"--fps\" \"0\" VideoOut", 1); });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "kyrel: invalid value '0' for --fps\nTry 'kyrel --help' for more information.\n");
}

TEST(EntryTest, WithADisplayThePlayerOpensItsWindowAndEnds) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.find_last_of('/'));
    // A folder without a show: the bundled one plays.
    char emptyFolder[] = "display_XXXXXX";
    ASSERT_NE(mkdtemp(emptyFolder), nullptr);
    ChildResult child = RunInChild(
        [&]() {
            // --mode skips the startup window, so nobody has to click.
            std::string command = "cd \"" + std::string(emptyFolder) + "\" && xvfb-run -a -s '-screen 0 1024x768x24' \"" +
                                  folder + "/kyrel\" --mode 640x480x32 --window --frames 5 2>&1";
            int status = std::system(command.c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        },
        60);
    EXPECT_EQ(child.status, 0) << child.output;
}

// A configuration the player cannot use ends in its message and status 1, and in nothing else: the
// application that failed to construct is never shut down (the sanitizer build reports any use of it).
TEST(EntryTest, UnusableConfigurationsEndInTheirMessage) {
    ASSERT_EQ(system("mkdir -p bad_config/malformed bad_config/empty bad_config/folder/sub bad_config/deep "
                     "bad_config/no_class"), 0);
    WriteText("bad_config/malformed/DefaultConfig.xml", "<Config><Window Class=\"K\"");
    WriteText("bad_config/empty/DefaultConfig.xml", "");
    std::string deep;
    for (int level = 0; level < 1001; ++level) deep += "<a>";
    for (int level = 0; level < 1001; ++level) deep += "</a>";
    WriteText("bad_config/deep/Deep.xml", deep);
    WriteText("bad_config/no_class/DefaultConfig.xml", "<Config><Window Name=\"Show\" Width=\"320\" Height=\"240\"/></Config>");
    struct Case {
        const char* arguments;
        const char* output;  // a regular expression for everything written
    } cases[] = {
        {"--config malformed/DefaultConfig.xml", "^Syntax error at line\\(1\\), column\\(26\\)\n$"},
        {"--config empty/DefaultConfig.xml", "^Syntax error at line\\(1\\), column\\(1\\)\n$"},
        {"--config missing.xml", "^Unable to open \\[missing\\.xml\\]\n$"},
        {"--config folder/sub", "^Unable to open \\[sub\\]\n$"},
        // Messages that say what to change, and in which file.
        {"--config deep/Deep.xml",
         "^Syntax error at line\\(1\\), column\\(3001\\): elements nest more than 1000 deep in \\[Deep\\.xml\\]\n$"},
        {"--config no_class/DefaultConfig.xml",
         "^The <Window> element of \\[DefaultConfig\\.xml\\] has no Class attribute: give the window a class "
         "name, e\\.g\\. <Window Class=\"Kyrel\" \\.\\.\\.>\n$"},
    };
    for (const Case& test : cases) {
        ChildResult child = RunPlayer("bad_config", std::string("--headless --frames 2 ") + test.arguments);
        EXPECT_TRUE(child.exited) << test.arguments << " signal " << child.signal;
        EXPECT_EQ(child.status, 1) << test.arguments << "\n" << child.output;
        EXPECT_TRUE(std::regex_search(child.output, std::regex(test.output))) << test.arguments << "\n" << child.output;
    }
}

// A screenshot that cannot be written is a failed run: its message and status 1, whether the folder is
// missing from the start or the file cannot be created at the end.
TEST(EntryTest, AScreenshotThatCannotBeWrittenEndsInStatusOne) {
    struct Case {
        const char* file;
        const char* output;
    } cases[] = {
        {"missing_folder/shot.png", "kyrel: can't write the screenshot [^\n]*missing_folder/shot\\.png: No such file or directory\n$"},
        {"/proc/shot.png", "Can't write the screenshot \\[/proc/shot\\.png\\]\n$"},
    };
    // A folder without a show: the bundled one plays.
    char emptyFolder[] = "screenshot_XXXXXX";
    ASSERT_NE(mkdtemp(emptyFolder), nullptr);
    for (const Case& test : cases) {
        ChildResult child = RunPlayer(emptyFolder, std::string("--headless --quiet --frames 2 --screenshot ") + test.file);
        EXPECT_EQ(child.status, 1) << test.file << "\n" << child.output;
        EXPECT_TRUE(std::regex_search(child.output, std::regex(test.output))) << test.file << "\n" << child.output;
    }
    ChildResult written = RunPlayer(emptyFolder, "--headless --quiet --frames 2 --screenshot shot.png");
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(written.output, "");
    EXPECT_TRUE(std::ifstream(std::string(emptyFolder) + "/shot.png").good());
}

// Headless, a run that neither records nor keeps a picture says what it plays, how to record it, and how it
// ended; --quiet keeps only errors. Without a terminal there is no progress line in between.
TEST(EntryTest, AHeadlessRunSaysWhatItPlays) {
    char emptyFolder[] = "headless_XXXXXX";
    ASSERT_NE(mkdtemp(emptyFolder), nullptr);
    ChildResult told = RunPlayer(emptyFolder, "--headless --frames 3");
    EXPECT_EQ(told.status, 0) << told.output;
    EXPECT_TRUE(std::regex_match(
        told.output,
        std::regex("kyrel: playing \"[^\"]+\" without a display: [0-9]+ parts, [0-9]+\\.[0-9] s, nothing is shown; "
                   "record it with --video-out FILE\\.mkv or keep its last frame with --screenshot FILE\\.png\n"
                   // Three frames in real time take as long as the machine needs for them: under load, seconds.
                   "kyrel: played [0-9]+\\.[0-9] s of [0-9]+\\.[0-9] s \\(to part 1\\) in [0-9.]+ s: 3 frames, [0-9.]+ fps\n")))
        << told.output;
    ChildResult quiet = RunPlayer(emptyFolder, "--headless --frames 3 --quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "");
    ChildResult failed = RunPlayer(emptyFolder, "--headless --frames 3 --quiet --start-part 99");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find("Cannot start at part 99"), std::string::npos) << failed.output;
}
