// The GNU options taken off the command line, and the switch search on what remains.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {
// For words that must be accepted: a refusal fails the calling test with the parser's own message,
// but the options are still returned, so the checks that follow also run and report.
CommandLineOptions Parse(const std::vector<std::string>& words) {
    CommandLineOptions options;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(words, options, error)) << error;
    return options;
}
}  // namespace

// Bare words stand at both ends of the list and options in between, in both spellings,
// `--frames=3` and `--frames 3`. The remainder must hold just the bare words, in their order and
// joined by one space.
TEST(CommandLineTest, OptionsAndTheirValuesAreTakenOffFirst) {
    CommandLineOptions options = Parse({"NoSound", "--config", "shows/VideoOut.xml", "--frames=3", "--headless",
                                        "--mode", "800x600x16", "--fullscreen", "--window", "--fps", "29.97",
                                        "--codec", "ffv1", "--start-part", "2", "--start-time", "12.5", "--seed", "4000000000",
                                        "--renderer", "gles", "--screenshot", "TraceEx.png", "--video-out", "out.avi",
                                        "--record-programs", "gles_programs.txt", "LQ"});
    EXPECT_EQ(options.remainder, "NoSound LQ");
    EXPECT_EQ(options.configFile, "shows/VideoOut.xml");
    EXPECT_EQ(options.frames, 3);
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.hasMode);
    EXPECT_EQ(options.modeWidth, 800);
    EXPECT_EQ(options.modeHeight, 600);
    EXPECT_EQ(options.modeBits, 16);
    // Both --fullscreen and --window were given, in that order, and the result is a window.
    EXPECT_EQ(options.fullScreen, false);
    EXPECT_FLOAT_EQ(*options.fps, 29.97f);
    EXPECT_EQ(options.codec, "ffv1");
    EXPECT_EQ(options.startPart, 2);
    EXPECT_FLOAT_EQ(*options.startTime, 12.5f);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a seed read as a signed
    // int would fail here.
    EXPECT_EQ(options.seed, 4000000000u);
    EXPECT_EQ(options.renderer, "gles");
    EXPECT_EQ(options.screenshot, "TraceEx.png");
    EXPECT_EQ(options.videoOut, "out.avi");
    EXPECT_EQ(options.recordPrograms, "gles_programs.txt");
    // A value that contains a switch's name never turns the switch on.
    EXPECT_FALSE(CommandLineHasSwitch(options.remainder, "VideoOut"));
    EXPECT_FALSE(CommandLineHasSwitch(options.remainder, "TraceEx"));
    EXPECT_TRUE(CommandLineHasSwitch(options.remainder, "NoSound"));
}

// The name may stand anywhere in the text, with no regard to word boundaries: "/NoSoundPlease"
// turns NoSound on, and so does any longer word that contains it. Only the letter case has to
// match.
TEST(CommandLineTest, SwitchSearchIsACaseSensitiveSubstring) {
    struct Case {
        const char* commandLine;
        const char* name;
        bool found;
    } cases[] = {
        {"-LogFile -LogWindow", "LogWindow", true},
        {"/NoSoundPlease", "NoSound", true},
        {"nosound", "NoSound", false},
        {"TraceEx", "traceex", false},
        {"", "gfl", false},
        {"xgflx", "gfl", true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(CommandLineHasSwitch(test.commandLine, test.name), test.found) << test.commandLine << " / " << test.name;
    }
}

// Each row pairs the words with the exact message. Many values sit just past a limit: 4294967296
// is 2^32, one more than an unsigned 32-bit seed can hold, and 1000.5 is slightly too fast for
// --fps. A word such as "-1" after an option is taken as its value and refused as such, not read
// as another option.
TEST(CommandLineTest, UnusableOptionsAreRefused) {
    struct Case {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--frames"}, "option '--frames' requires an argument"},
        {{"--frames", "-1"}, "invalid value '-1' for --frames"},
        {{"--frames", "3x"}, "invalid value '3x' for --frames"},
        {{"--mode", "640x480"}, "invalid value '640x480' for --mode"},
        {{"--mode", "640x480x24"}, "invalid value '640x480x24' for --mode"},
        {{"--mode", "16384x16384x32"}, "invalid value '16384x16384x32' for --mode (at most 8192x8192)"},
        {{"--mode", "640x9000x16"}, "invalid value '640x9000x16' for --mode (at most 8192x8192)"},
        {{"--mode", "0x480x32"}, "invalid value '0x480x32' for --mode"},
        {{"--fps", "0"}, "invalid value '0' for --fps"},
        {{"--renderer", "vulkan"}, "invalid value 'vulkan' for --renderer"},
        {{"--fps", "nan"}, "invalid value 'nan' for --fps"},
        // Below a picture a second, a picture's share of the sound is no longer a bounded slice.
        {{"--fps", "0.001"}, "invalid value '0.001' for --fps"},
        {{"--fps", "0.5"}, "invalid value '0.5' for --fps"},
        {{"--fps", "1000.5"}, "invalid value '1000.5' for --fps"},
        {{"--codec", "divx"}, "invalid value 'divx' for --codec"},
        {{"--seed", "4294967296"}, "invalid value '4294967296' for --seed"},
        {{"--start-time", "-1"}, "invalid value '-1' for --start-time"},
        {{"--start-time", "inf"}, "invalid value 'inf' for --start-time"},
        {{"--start-time", "nan"}, "invalid value 'nan' for --start-time"},
        {{"--start-time", "1e9"}, "invalid value '1e9' for --start-time"},
        {{"--start-time", "3s"}, "invalid value '3s' for --start-time"},
        {{"--headless=yes"}, "option '--headless' doesn't allow an argument"},
    };
    for (const Case& test : cases) {
        // Fresh options and an empty error for each row, so a message left by one refusal cannot
        // satisfy the next comparison.
        CommandLineOptions options;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(test.words, options, error)) << test.words[0];
        EXPECT_EQ(error, test.error);
    }
}

// A dashed word that is no known option is kept whole, dashes included, so the switch search can
// still find it. The "--" itself disappears, and what follows is plain text: --headless lands in
// the remainder and leaves the headless option off.
TEST(CommandLineTest, UnknownDashedWordsAndWordsAfterDoubleDashStay) {
    CommandLineOptions options = Parse({"--NoVSync", "--", "--headless", "DXTC"});
    EXPECT_EQ(options.remainder, "--NoVSync --headless DXTC");
    EXPECT_FALSE(options.headless);
}

// Spaces and tabs separate words, and leading or trailing ones produce no empty words. Quotes keep
// the blanks inside them and are themselves removed.
TEST(CommandLineTest, OneTextSplitsIntoWordsWithQuotes) {
    EXPECT_EQ(SplitCommandLine("  --config \"my show/Default Config.xml\" VideoOut\t"),
              (std::vector<std::string>{"--config", "my show/Default Config.xml", "VideoOut"}));
    // A quoted nothing is one empty word, while an empty text below has no words at all; this is
    // how an empty value can be passed.
    EXPECT_EQ(SplitCommandLine("\"\""), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitCommandLine("").empty());
}
