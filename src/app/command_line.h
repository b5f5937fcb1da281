// The GNU-style options of the player, taken off the command line before its switches are searched.
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr const char* kPlayerVersion = "0.1.0";
// --mode: wider or taller back buffers take minutes a frame in software and gigabytes of memory.
constexpr long kMaxModeSide = 8192;

struct CommandLineOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string configFile;  // --config: empty for DefaultConfig.xml
    bool hasMode = false;
    int modeWidth = 0;
    int modeHeight = 0;
    int modeBits = 0;
    std::optional<bool> fullScreen;  // --window / --fullscreen, the last one given wins
    std::optional<long> frames;      // --frames: stop after this many frames
    std::string screenshot;          // --screenshot: PNG of the last frame drawn
    std::string videoOut;            // --video-out: record into this file
    std::optional<float> fps;        // --fps: recording rate, or the fixed step without recording
    std::string codec;               // --codec: raw, mjpeg, ffv1 or h264
    std::optional<int> startPart;    // --start-part
    std::optional<float> startTime;  // --start-time: seconds into the show, or into the start part
    std::optional<unsigned int> seed;  // --seed
    std::string renderer;            // --renderer: "gl" or "gles"; empty leaves it to the configuration
    std::string recordPrograms;      // --record-programs: write the OpenGL ES programs drawn with into this file
    bool quiet = false;              // --quiet: no progress or summary lines, only errors
    bool loop = false;               // --loop: the show starts again from its first part when it ends
    bool watch = false;              // --watch: a saved script or file reloads the show at the same time

    // What remains once the options and their values are taken off, words joined by one space.
    // The system's own switches are searched in this text only.
    std::string remainder;
};

// Splits a command line given as one text into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& text);

// Takes the options off `words`. False with a message in `error` for an unusable option or value.
bool ParseCommandLine(const std::vector<std::string>& words, CommandLineOptions& options, std::string& error);

// The system's switch search: a case-sensitive substring of the remaining command line.
bool CommandLineHasSwitch(const std::string& commandLine, const char* name);

// The options of this run, set once by the entry; defaults before that.
const CommandLineOptions& GetCommandLineOptions();
void SetCommandLineOptions(const CommandLineOptions& options);

// The text printed by --help.
std::string CommandLineUsage();
