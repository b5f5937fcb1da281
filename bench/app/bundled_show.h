// The bundled show played headless in fixed steps by the player in this process, for the benchmarks.
#pragma once

#include <string>

#include "app/command_line.h"
#include "platform/dialog_renderer.h"
#include "platform/sdl_window.h"

inline void PlayBundledShowHeadless(int width, int height, float framesPerSecond) {
    CommandLineOptions options;
    options.configFile = std::string(KYREL_DEMO_DIR) + "/DefaultConfig.xml";
    options.headless = true;
    options.hasMode = true;
    options.modeWidth = width;
    options.modeHeight = height;
    options.modeBits = 32;
    options.fps = framesPerSecond;
    options.seed = 1;
    options.quiet = true;
    SetCommandLineOptions(options);
    SetHeadless(true);
    SetDialogSurface(DialogSurface::None);
}
