// The GNU-style options of the player, taken off the command line before its switches are searched.
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/video_writer.h"

namespace {
// The one copy of this run's options. ParseCommandLine fills a struct owned by its caller and
// leaves this one alone, so a parsed result is seen through GetCommandLineOptions once it has been
// handed to SetCommandLineOptions.
CommandLineOptions g_options;

// 64 bits wherever it runs: a seed reaches 4294967295, past a 32-bit long (WebAssembly's).
bool ParseLong(const std::string& text, long long minimum, long long maximum, long long& value) {
    // strtoll turns empty text into 0 with end on the terminator, which would pass the test below
    // wherever 0 is in range.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // errno catches numbers past 64 bits, and the test of end refuses trailing text: "12a" stops
    // at the 'a'. Text with no digits leaves end at its start, so it is refused too. The value is
    // written on success only.
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}

// Cuts the text at its first two 'x' and leaves options untouched on failure. For 640x480x32 the
// pieces start at 0, 4 and 8. The reason is filled for an oversized side only; other failures
// leave it empty.
bool ParseMode(const std::string& text, CommandLineOptions& options, std::string& reason) {
    long long values[3] = {0, 0, 0};
    size_t start = 0;
    for (int index = 0; index < 3; ++index) {
        // The last piece runs to the end of the text, so a fourth number ends up inside it:
        // 640x480x32x1 gives "32x1", which ParseLong refuses. With too few parts, find returns
        // npos.
        size_t end = index < 2 ? text.find('x', start) : text.size();
        if (end == std::string::npos) return false;
        // The upper limit here is wider than kMaxModeSide on purpose: 9000 has to get through to
        // the side check below, which can name the real limit.
        if (!ParseLong(text.substr(start, end - start), 1, 1000000, values[index])) return false;
        start = end + 1;
    }
    if (values[2] != 16 && values[2] != 32) return false;
    if (values[0] > kMaxModeSide || values[1] > kMaxModeSide) {
        reason = "at most " + std::to_string(kMaxModeSide) + "x" + std::to_string(kMaxModeSide);
        return false;
    }
    options.hasMode = true;
    options.modeWidth = static_cast<int>(values[0]);
    options.modeHeight = static_cast<int>(values[1]);
    options.modeBits = static_cast<int>(values[2]);
    return true;
}

// Seconds into the show: a day at most, so that the frame count stays well inside the clock's range.
constexpr double kMaxStartSeconds = 86400.0;

// Takes fractions such as 12.5, and 0 and kMaxStartSeconds themselves are in range.
bool ParseSeconds(const std::string& text, float& seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    // "nan" parses without an error and compares false with both limits, so without isfinite it
    // would be accepted.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0 || parsed > kMaxStartSeconds) return false;
    seconds = static_cast<float>(parsed);
    return true;
}

// The range is judged by IsUsableFrameRate on the double, before rounding to float;
// CommandLineUsage states it as 1 to 1000, so the two have to agree.
bool ParseFps(const std::string& text, float& fps) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !IsUsableFrameRate(parsed)) return false;
    fps = static_cast<float>(parsed);
    return true;
}

// Each kind has its case in Apply, whose switch has no default: a new kind without a case would be
// accepted and do nothing. The list is the same on every platform, even where kOptions leaves some
// names out.
enum class OptionKind { Help, Version, Headless, Config, Mode, Window, FullScreen, Frames, Screenshot,
                        VideoOut, Fps, Codec, StartPart, StartTime, Seed, Quiet, Loop, Watch, Renderer,
                        RecordPrograms };

// The name is stored without its dashes. takesValue tells ParseCommandLine whether to fetch a
// value or to refuse one, before Apply sees the option.
struct OptionName {
    const char* name;
    OptionKind kind;
    bool takesValue;
};

// A name missing from this table is no error: ParseCommandLine passes the word on to the
// remainder. Where the second group is compiled out, "--codec raw" therefore leaves both words
// there.
constexpr OptionName kOptions[] = {
    {"help", OptionKind::Help, false},           {"version", OptionKind::Version, false},
    {"config", OptionKind::Config, true},        {"mode", OptionKind::Mode, true},
    {"window", OptionKind::Window, false},       {"fullscreen", OptionKind::FullScreen, false},
    {"frames", OptionKind::Frames, true},        {"fps", OptionKind::Fps, true},
    {"start-part", OptionKind::StartPart, true}, {"seed", OptionKind::Seed, true},
    {"quiet", OptionKind::Quiet, false},         {"loop", OptionKind::Loop, false},
    {"start-time", OptionKind::StartTime, true}, {"renderer", OptionKind::Renderer, true},
#ifndef __EMSCRIPTEN__
    // Files written beside the player, recording and watching the show's files: not in a web page.
    {"headless", OptionKind::Headless, false},   {"screenshot", OptionKind::Screenshot, true},
    {"video-out", OptionKind::VideoOut, true},   {"codec", OptionKind::Codec, true},
    {"watch", OptionKind::Watch, false},         {"record-programs", OptionKind::RecordPrograms, true},
#endif
};

// Checks one value and stores it. On failure the field of that option keeps what it had, and error
// holds the whole message. Options without a value arrive here with an empty one.
bool Apply(OptionKind kind, const std::string& name, const std::string& value, CommandLineOptions& options,
           std::string& error) {
    // Returns false so that a case can set the message and leave in one statement.
    auto invalid = [&]() {
        error = "invalid value '" + value + "' for --" + name;
        return false;
    };
    long long number = 0;
    switch (kind) {
        case OptionKind::Help: options.help = true; break;
        case OptionKind::Version: options.version = true; break;
        case OptionKind::Headless: options.headless = true; break;
        case OptionKind::Quiet: options.quiet = true; break;
        case OptionKind::Loop: options.loop = true; break;
        case OptionKind::Watch: options.watch = true; break;
        case OptionKind::Config:
            if (value.empty()) return invalid();
            options.configFile = value;
            break;
        case OptionKind::Mode: {
            std::string reason;
            if (!ParseMode(value, options, reason)) {
                // The result is dropped because the reason still has to be added: 9000x480x32
                // gives "invalid value '9000x480x32' for --mode (at most 8192x8192)".
                invalid();
                if (!reason.empty()) error += " (" + reason + ")";
                return false;
            }
            break;
        }
        // Both options write the same optional, so the later one wins, and with neither it stays
        // empty, which differs from a chosen false.
        case OptionKind::Window: options.fullScreen = false; break;
        case OptionKind::FullScreen: options.fullScreen = true; break;
        case OptionKind::Frames:
            // The limit of 1000000000 also keeps the number inside a 32-bit long, the type of
            // options.frames where long is that short. 0 is accepted.
            if (!ParseLong(value, 0, 1000000000L, number)) return invalid();
            options.frames = number;
            break;
        case OptionKind::Screenshot:
            if (value.empty()) return invalid();
            options.screenshot = value;
            break;
        case OptionKind::VideoOut:
            if (value.empty()) return invalid();
            options.videoOut = value;
            break;
        case OptionKind::Fps: {
            float fps = 0.0f;
            if (!ParseFps(value, fps)) return invalid();
            options.fps = fps;
            break;
        }
        case OptionKind::Codec:
            // The comparison is case-sensitive and looks at the name alone; whether --video-out
            // was given is not checked here.
            if (value != "raw" && value != "mjpeg" && value != "ffv1" && value != "h264") return invalid();
            options.codec = value;
            break;
        case OptionKind::StartPart:
            // Only the range is checked, which makes the cast to int lossless; the number of parts
            // in the show is not known here.
            if (!ParseLong(value, 0, 1000000, number)) return invalid();
            options.startPart = static_cast<int>(number);
            break;
        case OptionKind::StartTime: {
            float seconds = 0.0f;
            if (!ParseSeconds(value, seconds)) return invalid();
            options.startTime = seconds;
            break;
        }
        case OptionKind::Seed:
            // The upper limit is the largest 32-bit unsigned value, so the cast below loses
            // nothing.
            if (!ParseLong(value, 0, 4294967295LL, number)) return invalid();
            options.seed = static_cast<unsigned int>(number);
            break;
        case OptionKind::Renderer:
            if (value != "gl" && value != "gles") return invalid();
            options.renderer = value;
            break;
        case OptionKind::RecordPrograms:
            if (value.empty()) return invalid();
            options.recordPrograms = value;
            break;
    }
    return true;
}
}  // namespace

// Quotes are removed and may open in the middle of a word: --config="my show.xml" becomes the
// single word --config=my show.xml. There is no escape character, so a backslash is an ordinary
// one.
std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing stands between the quotes, so "" yields an
            // empty word instead of vanishing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it. A quote left open also ends here, with
    // everything after it in one word.
    if (inWord) words.push_back(word);
    return words;
}

// Walks the words once: known options go through Apply, all others are kept in order for the
// remainder. The first unusable option stops the walk, leaving the earlier ones set and the
// remainder empty, so options should be used only after a true result.
bool ParseCommandLine(const std::vector<std::string>& words, CommandLineOptions& options, std::string& error) {
    // Clears what an earlier call left, so that options not given read as their defaults.
    options = CommandLineOptions{};
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        // The first "--" is dropped and turns option parsing off. Later words, even a second "--",
        // are kept as they are.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // Words with a single dash are not options here. The size test keeps a bare "--" after the
        // first from being taken for an option with an empty name.
        if (optionsEnded || word.size() < 3 || word.compare(0, 2, "--") != 0) {
            rest.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        std::string value;
        bool inlineValue = false;
        // Splits at the first '=' only, so --config=a=b.xml has the value "a=b.xml".
        if (size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            inlineValue = true;
        }
        const OptionName* option = nullptr;
        for (const OptionName& candidate : kOptions) {
            // Names must match in full; an abbreviation such as --conf is treated as unknown.
            if (name == candidate.name) option = &candidate;
        }
        if (!option) {
            // Not ours: the system's own switches may be written with dashes too.
            rest.push_back(word);
            continue;
        }
        // An inline value counts even when empty: --config= does not swallow the next word but
        // goes to Apply, which refuses the empty text.
        if (option->takesValue && !inlineValue) {
            if (index + 1 >= words.size()) {
                error = "option '--" + name + "' requires an argument";
                return false;
            }
            // Takes the next word whatever it looks like, so "--config --loop" names a file
            // "--loop". Advancing index keeps the loop from reading the value again as a word of
            // its own.
            value = words[++index];
        } else if (!option->takesValue && inlineValue) {
            error = "option '--" + name + "' doesn't allow an argument";
            return false;
        }
        if (!Apply(option->kind, name, value, options, error)) return false;
    }
    // The quotes are gone by now, so a word containing a blank can no longer be told from two
    // words; a substring search does not need the difference.
    for (const std::string& word : rest) {
        if (!options.remainder.empty()) options.remainder += ' ';
        options.remainder += word;
    }
    return true;
}

// Matches inside longer words as well, which is why option values have to be taken off first: with
// --config LQ.xml still in the text, a search for LQ would succeed.
bool CommandLineHasSwitch(const std::string& commandLine, const char* name) {
    return std::strstr(commandLine.c_str(), name) != nullptr;
}

// Returns a reference to the shared object, not a copy, so a later SetCommandLineOptions also
// changes what a holder of the reference sees.
const CommandLineOptions& GetCommandLineOptions() { return g_options; }

void SetCommandLineOptions(const CommandLineOptions& options) { g_options = options; }

// The names, limits and codecs are written out by hand here, so a change to kOptions, to
// kMaxModeSide or to a check in Apply needs the same change in this text.
std::string CommandLineUsage() {
    return "Usage: kyrel [OPTION]... [SWITCH]...\n"
           "Plays the show described by DefaultConfig.xml in the working folder; without one (and without\n"
           "--config), the show bundled with the player plays.\n"
           "\n"
           "  --help                 show this text and exit\n"
           "  --version              show the version and exit\n"
           "  --headless             open no window (also the case without a display)\n"
           "  --config FILE          read FILE instead of DefaultConfig.xml; its folder becomes the working folder\n"
           "  --mode WxHxBITS        video mode, e.g. 640x480x32 (BITS is 16 or 32, each side at most 8192 and\n"
           "                         what the OpenGL driver can draw); skips the startup window\n"
           "  --window               play in a window\n"
           "  --fullscreen           play full screen\n"
           "  --frames N             stop after N frames\n"
           "  --screenshot FILE.png  write the last frame drawn when the player stops\n"
           "  --video-out FILE       record the show into FILE\n"
           "  --fps N                recording rate, 1 to 1000 frames a second; without --video-out the clock\n"
           "                         still runs in fixed steps\n"
           "  --codec CODEC          raw, mjpeg, ffv1 or h264 (with --video-out)\n"
           "  --start-part N         start the show at part N\n"
           "  --start-time SECONDS   start SECONDS into the show (into part N with --start-part): the frames\n"
           "                         before are played without drawing, so the picture is the one of playing\n"
           "                         there; with --video-out the recording starts there\n"
           "  --seed N               seed of the pseudo-random numbers instead of the time of day\n"
           "  --renderer gl|gles     render module: OpenGL (the default) or OpenGL ES 3.0\n"
           "  --record-programs FILE with --renderer gles: write the programs the run drew with into FILE, a\n"
           "                         program list; saved in the show's folder as gles_programs.txt, they are\n"
           "                         made while the show loads instead of while it plays\n"
           "  --loop                 play the show again from where it started each time it ends, until it is\n"
           "                         quit (Escape, Ctrl+C) or --frames is reached; a recording goes on\n"
           "  --quiet                print no progress or summary lines; errors still go to standard error\n"
           "  --watch                reload the show when its script, an INCLUDE or a file it read is saved,\n"
           "                         at the same part and time; a save that does not load keeps the show\n"
           "                         playing and shows its message over the picture\n"
           "\n"
           "Any other word is searched for the player's own switches (VideoOut, ClassicDlg, NoVSync, DXTC,\n"
           "NoSound, NoVMFilter, LQ, gfl, TraceEx, and with debugging enabled LogFile, LogWindow, tg, us).\n"
           "Without a display the show plays headless: a line says what plays and how to record it, a\n"
           "progress line follows on a terminal, and a summary ends the run.\n"
           "Exit status: 0 when the show ended or was quit, 1 after an error report or when the screenshot\n"
           "or the recording could not be written.\n";
}
