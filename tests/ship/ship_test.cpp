// Shipping: the installed tree, its manual pages and desktop entry, the Debian package, and kyrel-farm's
// chunked recordings, each run as a user would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"

namespace {

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files under a folder, one relative path a line, sorted.
std::string Listing(const std::string& folder) {
    return RunCommand("cd " + Quote(folder) + " && find . -type f | sort");
}

// A scratch folder per test, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "kyrel_ship_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { RunCommand("rm -rf " + Quote(m_folder)); }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // Runs a player from a folder of its own with the small, fixed-step options the pictures are compared at.
    int RunPlayer(const std::string& player, const std::string& screenshot, std::string* out = nullptr) {
        const std::string folder = Path("elsewhere");
        RunCommand("mkdir -p " + Quote(folder));
        int status = -1;
        std::string output = RunCommand("cd " + Quote(folder) + " && " + Quote(player) +
                                            " --headless --mode 160x120x32 --fps 25 --seed 1 --frames 40 --screenshot " +
                                            Quote(screenshot) + " 2>&1",
                                        &status);
        if (out) *out = output;
        return status;
    }

    std::string m_folder;
};

const char* const kPrograms[] = {"kyrel", "kyrel-pak", "kyrel-inspect", "kyrel-mdl4", "kyrel-farm"};

using Install = Scratch;

// The installed player finds its show from any folder and draws the very picture the build's player draws;
// it writes nothing into the installed tree.
TEST_F(Install, PutsProgramsPagesShowDesktopEntryAndIconUnderThePrefixAndThePlayerPlaysFromAnyFolder) {
    const std::string prefix = Path("prefix");
    int status = -1;
    std::string out = RunCommand("cmake --install " + Quote(KYREL_BUILD_DIR) + " --prefix " + Quote(prefix) + " 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << out;
    for (const char* program : kPrograms) {
        EXPECT_TRUE(IsExecutable(prefix + "/bin/" + program)) << program;
        EXPECT_TRUE(Exists(prefix + "/share/man/man1/" + program + ".1")) << program;
    }
    EXPECT_TRUE(Exists(prefix + "/share/kyrel/demo/DefaultConfig.xml"));
    EXPECT_TRUE(Exists(prefix + "/share/kyrel/demo/show.txt"));
    EXPECT_FALSE(Exists(prefix + "/share/kyrel/demo/CMakeFiles"));

    // The desktop entry starts the installed player and names an installed icon.
    const std::string entry = ReadText(prefix + "/share/applications/kyrel.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=kyrel\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=kyrel\n"), std::string::npos) << entry;
    EXPECT_NE(ReadText(prefix + "/share/icons/hicolor/scalable/apps/kyrel.svg").find("<svg"), std::string::npos);

    const std::string before = Listing(prefix);
    ASSERT_EQ(RunPlayer(prefix + "/bin/kyrel", Path("installed.png"), &out), 0) << out;
    ASSERT_EQ(RunPlayer(BinDir() + "/kyrel", Path("built.png"), &out), 0) << out;
    EXPECT_EQ(ReadText(Path("installed.png")), ReadText(Path("built.png")));
    EXPECT_FALSE(ReadText(Path("installed.png")).empty());
    EXPECT_EQ(Listing(prefix), before) << "the player wrote into the installed tree";
}

// Every option a program's --help names is in its manual page, and each page reads without a warning.
TEST(ManualPages, ReadCleanlyAndDocumentEveryOptionOfHelp) {
    const std::string pages = KYREL_MANUAL_DIR;
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string page = pages + "/" + program + ".1";
        ASSERT_TRUE(Exists(page));
        int status = -1;
        const std::string warnings =
            RunCommand("MANWIDTH=100 man --warnings -E UTF-8 -l " + Quote(page) + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(warnings, "");
        const std::string text = RunCommand("MANWIDTH=100 man -E UTF-8 -l " + Quote(page) + " 2>/dev/null | col -b");
        const std::string help = RunTool(std::string(program) + " --help").out;
        std::set<std::string> options;
        const std::regex option("--[a-z][a-z0-9-]*");
        for (auto match = std::sregex_iterator(help.begin(), help.end(), option); match != std::sregex_iterator(); ++match)
            options.insert(match->str());
        EXPECT_FALSE(options.empty()) << help;
        for (const std::string& name : options) {
            // The player's page gives each option its own entry; a tool's page names it at least.
            const std::regex documented(std::string(program) == "kyrel" ? "\n {7}" + name + "[ \n]" : name + "\\b");
            EXPECT_TRUE(std::regex_search(text, documented)) << name << " is not documented";
        }
    }
    const std::string player = RunCommand("MANWIDTH=100 man -E UTF-8 -l " + Quote(pages + "/kyrel.1") + " | col -b");
    for (const char* section : {"\nKEYS\n", "\nEXIT STATUS\n", "\nFILES\n", "Escape", "Page Up", "DefaultConfig.xml"})
        EXPECT_NE(player.find(section), std::string::npos) << section;
}

using Package = Scratch;

// The package depends on run-time libraries, never on -dev packages, and its player plays from a root it
// was unpacked into.
TEST_F(Package, DependsOnRunTimeLibrariesAndItsPlayerPlaysFromAnUnpackedRoot) {
    int status = -1;
    std::string deb = RunCommand(Quote(std::string(KYREL_SOURCE_DIR) + "/packaging/make-deb") + " " +
                                     Quote(KYREL_BUILD_DIR) + " " + Quote(m_folder) + " 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << deb;
    deb.erase(deb.find_last_not_of('\n') + 1);
    ASSERT_TRUE(Exists(deb)) << deb;
    EXPECT_TRUE(std::regex_search(deb, std::regex("/kyrel_[0-9.]+_amd64\\.deb$"))) << deb;

    const std::string depends = RunCommand("dpkg-deb -f " + Quote(deb) + " Depends");
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;
    for (const char* library : {"libc6", "libsdl2-2.0-0", "libpng16-16", "libavcodec", "libopenal1", "libgl1-mesa-dri"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from " << depends;
    const std::string version = RunCommand("dpkg-deb -f " + Quote(deb) + " Version");
    EXPECT_EQ("kyrel " + version, RunTool("kyrel --version").out);

    const std::string root = Path("root");
    std::string out = RunCommand("dpkg-deb -x " + Quote(deb) + " " + Quote(root) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(Exists(root + "/usr/share/man/man1/kyrel.1.gz"));
    for (const char* program : kPrograms) EXPECT_TRUE(IsExecutable(root + "/usr/bin/" + program)) << program;
    ASSERT_EQ(RunPlayer(root + "/usr/bin/kyrel", Path("packaged.png"), &out), 0) << out;
    EXPECT_GT(ReadText(Path("packaged.png")).size(), 100u);
}

// kyrel-farm on a show folder whose path holds what a shell would act on: quotes, $( ), a semicolon and
// GNU parallel's own {1}.
class Farm : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        m_show = Path("show 'one' $(touch pwned) {1};x");
        ASSERT_EQ(symlink(KYREL_DEMO_DIR, m_show.c_str()), 0);
    }
    std::string Options() const {
        return "--config " + Quote(m_show + "/DefaultConfig.xml") + " --mode 160x120x32 --codec ffv1 --seed 1";
    }
    std::string RunFarm(const std::string& arguments, int* status, const std::string& environment = "") {
        return RunCommand("cd " + Quote(m_folder) + " && " + environment + Quote(BinDir() + "/kyrel-farm") + " " +
                              arguments + " 2>&1",
                          status);
    }
    // Every frame of video and sound: time stamps, sizes and checksums.
    std::string FrameSums(const std::string& file) {
        return RunCommand("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0 -f framemd5 - 2>&1");
    }
    std::string m_show;
};

TEST_F(Farm, ChunksJoinIntoTheWholeRecordingFrameForFrameAndSampleForSample) {
    struct Case {
        const char* what;
        std::string farm;    // the farm's own options
        std::string player;  // options of both runs after Options()
        std::string whole;   // what the whole recording adds to reach the same end
        int frames;
    };
    const Case cases[] = {
        // Three chunks of a second, two at a time, up to --until.
        {"until", "--jobs 2 --chunk 1 --until 3", " --fps 10", " --frames 30", 30},
        // The last part to its end: the length comes from the show's outline, the last chunk ends with it.
        {"to the end", "--jobs 2 --chunk 3", " --fps 5 --start-part 7", "", 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::string whole = Path("whole.mkv");
        std::string out = RunCommand(Quote(BinDir() + "/kyrel") + " --headless --quiet " + Options() + c.player +
                                         c.whole + " --video-out " + Quote(whole) + " 2>&1",
                                     &status);
        ASSERT_EQ(status, 0) << out;

        const std::string joined = Path("farm 'out' $(x).mkv");
        out = RunFarm(c.farm + " " + Quote(joined) + " -- " + Options() + c.player, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(": " + std::to_string(c.frames) + " frames"), std::string::npos) << out;
        const std::string expected = FrameSums(whole);
        ASSERT_NE(expected.find("\n0,          0,          0,        1,"), std::string::npos) << expected;
        ASSERT_NE(expected.find("\n1,"), std::string::npos) << "no sound stream: " << expected;
        EXPECT_EQ(FrameSums(joined), expected);
        EXPECT_FALSE(Exists(Path("pwned")));
        EXPECT_FALSE(Exists(m_show + "/pwned"));
        // Only the two recordings are left: the chunks went with their folder.
        EXPECT_EQ(RunCommand("ls -A " + Quote(m_folder) + " | grep -vc '^show '"), "2\n");
        RunCommand("rm -f " + Quote(whole) + " " + Quote(joined));
    }
}

// A chunk that fails stops the farm with its own message and time range; OUT is not written and the chunks
// go, unless --keep is given.
TEST_F(Farm, AFailingChunkStopsTheFarmWithItsMessageAndLeavesNothing) {
    // A player that fails on the chunk starting at one second, and is the real player otherwise.
    const std::string player = Path("player");
    std::ofstream(player) << "#!/bin/sh\n"
                             "for word; do [ \"$word\" = 1.000000 ] && { echo 'kyrel: the second chunk broke' >&2; exit 1; }; done\n"
                             "exec " << Quote(BinDir() + "/kyrel") << " \"$@\"\n";
    ASSERT_EQ(chmod(player.c_str(), 0755), 0);
    const std::string environment = "KYREL_FARM_PLAYER=" + Quote(player) + " ";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep" : "");
        int status = -1;
        const std::string result = Path("result.mkv");
        std::string out = RunFarm(std::string("--jobs 1 --chunk 1 --until 3 ") + (keep ? "--keep " : "") + Quote(result) +
                                   " -- " + Options() + " --fps 10",
                               &status, environment);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find("chunk 2 (1.00 s to 2.00 s):\tkyrel: the second chunk broke"), std::string::npos) << out;
        EXPECT_NE(out.find("kyrel-farm: chunk 2 (1.00 s to 2.00 s) failed"), std::string::npos) << out;
        EXPECT_FALSE(Exists(result));
        const std::string kept = RunCommand("ls -A " + Quote(m_folder) + " | grep -c '^\\.result\\.mkv\\.farm\\.'");
        EXPECT_EQ(kept, keep ? "1\n" : "0\n");
    }
}

// Options the farm sets itself, and values its job table could not carry, are refused before anything runs.
TEST_F(Farm, RefusesOptionsItSetsItself) {
    for (const std::string& option : {std::string("--frames 10"), std::string("--video-out=x.mkv"),
                                      std::string("--start-time 3"), std::string("--loop"), std::string("\"$(printf 'a\\tb')\"")}) {
        int status = -1;
        std::string out = RunFarm("--until 1 " + Quote(Path("x.mkv")) + " -- " + option, &status);
        EXPECT_EQ(status, 1) << option << ": " << out;
        EXPECT_NE(out.find("kyrel-farm: "), std::string::npos) << out;
    }
    EXPECT_EQ(RunCommand("ls -A " + Quote(m_folder) + " | grep -c farm"), "0\n");
}

}  // namespace
