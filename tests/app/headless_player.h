// A player made inside a test's child process: headless, small, quiet, with no dialogs; its back
// buffer copied out for comparisons; and the check that ends the child with what went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "platform/dialog_renderer.h"
#include "platform/sdl_window.h"
#include "render/device.h"

// Fails the child with a line saying what went wrong.
#define CHILD_CHECK(condition, what)           \
    do {                                       \
        if (!(condition)) {                    \
            std::printf("failed: %s\n", what); \
            return 1;                          \
        }                                      \
    } while (0)

// 160 x 120 x 32, quiet, at the frame rate and seed when given; set before the player is made.
inline CommandLineOptions HeadlessOptions(const std::string& configFile, std::optional<float> fps = {},
                                          std::optional<unsigned int> seed = {}) {
    CommandLineOptions options;
    options.configFile = configFile;
    options.headless = true;
    options.hasMode = true;
    options.modeWidth = 160;
    options.modeHeight = 120;
    options.modeBits = 32;
    options.fps = fps;
    options.seed = seed;
    options.quiet = true;
    return options;
}

inline void UseHeadlessOptions(const CommandLineOptions& options) {
    SetCommandLineOptions(options);
    SetHeadless(true);
    SetDialogSurface(DialogSurface::None);
}

// The back buffer's bytes, row after row.
inline std::vector<uint8_t> Picture(CDemoApp& player) {
    int pitch = 0;
    auto* pixels = static_cast<const uint8_t*>(player.GetDevice()->LockBackBuffer(&pitch));
    std::vector<uint8_t> copy;
    if (pixels) copy.assign(pixels, pixels + static_cast<size_t>(pitch) * player.GetDevice()->GetHeight());
    player.GetDevice()->UnlockBackBuffer();
    return copy;
}
