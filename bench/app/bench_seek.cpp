// Seeking a minute into the bundled show against playing that minute in fixed steps while drawing every
// frame, and against the minute itself: the README promises a minute passed in well under a second.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/demo_app.h"
#include "base/clock.h"
#include "engine/timeline.h"
#include "../bench_report.h"
#include "bundled_show.h"

namespace {
constexpr float kSeekSeconds = 60.0f;
constexpr float kFrameRate = 25.0f;
// "A minute of the bundled show is passed in well under a second" (README): at most 0.6 s, a hundred times
// faster than playing it.
constexpr double kTimesRealTime = 100.0;
}  // namespace

int main() {
    PlayBundledShowHeadless(320, 240, kFrameRate);

    CDemoApp player(nullptr, "", 0);
    if (!player.Init()) {
        std::fprintf(stderr, "bench_seek: the player did not start\n");
        return 1;
    }
    const long frames = std::lround(kSeekSeconds * kFrameRate);
    // Where a side left the show: the clock's frame, the part and the time in it. Both sides must end a minute
    // of frames on, at the same place (the minute runs on into later parts).
    struct Place {
        unsigned frame = 0;
        int part = 0;
        float time = 0.0f;
    };
    auto placeNow = [&] {
        const CTimeline* timeline = player.GetTimeline();
        return Place{CClock::GetFrame(), timeline ? timeline->GetPartNumber() : 0, timeline ? timeline->GetPartTime() : 0.0f};
    };
    Place sought, played;
    long drawnBySeek = 0, drawnByPlaying = 0;
    double seekProcessor = 1e30;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            const long before = player.GetFramesDrawn();
            timespec start{}, end{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
            player.SeekTo(1, kSeekSeconds, true);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
            seekProcessor = std::min(seekProcessor, double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec));
            drawnBySeek = player.GetFramesDrawn() - before;
            sought = placeNow();
        },
        [&] {
            // The start of the part, then every frame of the minute played and drawn as the player shows it.
            player.SeekTo(1, 0.0f, true);
            const long before = player.GetFramesDrawn();
            for (long frame = 0; frame < frames; ++frame) player.RenderFrame();
            drawnByPlaying = player.GetFramesDrawn() - before;
            played = placeNow();
        },
        3);
    bench::Expect(long(sought.frame) + 1 >= frames && sought.frame == played.frame && sought.part == played.part &&
                      std::fabs(sought.time - played.time) < 0.5f / kFrameRate,
                  "the seek ended at frame %u, %.3f s into part %d; playing at frame %u, %.3f s into part %d (a minute is "
                  "%ld frames)",
                  sought.frame, double(sought.time), sought.part, played.frame, double(played.time), played.part, frames);
    bench::Expect(drawnBySeek == 0, "the seek showed %ld frames", drawnBySeek);
    bench::Expect(drawnByPlaying == frames, "playing drew %ld of %ld frames", drawnByPlaying, frames);
    // On a busy machine the wall time says little: the processor time the player's threads took is shown beside it.
    std::fprintf(stderr, "# the seek: %.3f s of wall time, %.3f s of processor time\n", timing.subject, seekProcessor);
    bool ok = bench::Report("seek_60s_vs_playing_it_in_fixed_steps", timing, 0.7);
    ok &= bench::ReportSpeed("seek_60s_times_faster_than_real_time", bench::PairTiming{timing.subject, kSeekSeconds},
                             kTimesRealTime);
    player.Shutdown();
    return ok ? 0 : 1;
}
