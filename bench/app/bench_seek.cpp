// Seeking a minute into the bundled show against playing that minute in fixed steps without drawing, and
// against playing it in real time.
#include <cstdio>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "engine/timeline.h"
#include "platform/dialog_renderer.h"
#include "platform/sdl_window.h"
#include "../bench_report.h"

namespace {
constexpr float kSeekSeconds = 60.0f;
constexpr float kFrameRate = 25.0f;
}  // namespace

int main() {
    CommandLineOptions options;
    options.configFile = std::string(KYREL_DEMO_DIR) + "/DefaultConfig.xml";
    options.headless = true;
    options.hasMode = true;
    options.modeWidth = 320;
    options.modeHeight = 240;
    options.modeBits = 32;
    options.fps = kFrameRate;
    options.seed = 1;
    options.quiet = true;
    SetCommandLineOptions(options);
    SetHeadless(true);
    SetDialogSurface(DialogSurface::None);

    CDemoApp player(nullptr, "", 0);
    if (!player.Init()) {
        std::fprintf(stderr, "bench_seek: the player did not start\n");
        return 1;
    }
    const long frames = static_cast<long>(kSeekSeconds * kFrameRate);
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] { player.SeekTo(1, kSeekSeconds, true); },
        [&] {
            // The same start of the show, then every frame of the minute played without drawing.
            player.SeekTo(1, 0.0f, true);
            player.PlayUnseenFrames(frames, 0);
        });
    bench::Report("seek_60s_vs_fixed_steps_without_drawing", timing.Ratio(), 1.1);
    bench::Report("seek_60s_times_faster_than_real_time", timing.subject > 0.0 ? kSeekSeconds / timing.subject : 0.0,
                  50.0, false);
    player.Shutdown();
    return 0;
}
