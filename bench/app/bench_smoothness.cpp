// The bundled show's worst frame against its median frame: every frame drawn at 640x480 in fixed steps,
// each timed to its finished picture; the frames that start (and so load) a part are left out.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/demo_app.h"
#include "engine/timeline.h"
#include "render/device.h"
#include "../bench_report.h"
#include "bundled_show.h"

namespace {
struct Frame {
    double seconds;
    int part;
    float partTime;
};
// The processor time of the whole process (the rasteriser's threads included): on a busy machine it tells
// a frame's own cost from the time other programs took.
double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
}  // namespace

// --every-frame lists each frame's time, part, part time and processor time on standard error.
int main(int argc, char** argv) {
    const bool everyFrame = argc > 1 && std::string(argv[1]) == "--every-frame";
    PlayBundledShowHeadless(640, 480, 25.0f);

    CDemoApp player(nullptr, "", 0);
    bench::Expect(player.Init(), "the player did not start");
    std::vector<Frame> frames;
    int lastPart = -1;
    for (;;) {
        long drawn = player.GetFramesDrawn();
        const double processorBefore = ProcessorSeconds();
        double seconds = bench::Seconds([&] {
            player.RenderFrame();
            // The picture finished: reading it back waits for every drawing call before it.
            int pitch = 0;
            if (player.GetDevice()->LockBackBuffer(&pitch)) player.GetDevice()->UnlockBackBuffer();
        });
        if (player.GetFramesDrawn() == drawn) break;  // the show ended
        int part = player.GetTimeline()->GetPartNumber();
        if (part == lastPart) frames.push_back(Frame{seconds, part, player.GetTimeline()->GetPartTime()});
        if (everyFrame)
            std::fprintf(stderr, "%.2f ms part %d %.2f s processor %.2f ms%s\n", seconds * 1e3, part,
                         player.GetTimeline()->GetPartTime(), (ProcessorSeconds() - processorBefore) * 1e3,
                         part == lastPart ? "" : " (starts the part)");
        lastPart = part;
    }
    player.Shutdown();
    bench::Expect(frames.size() > 100, "the show drew only %zu frames", frames.size());

    std::vector<double> times;
    for (const Frame& frame : frames) times.push_back(frame.seconds);
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    double percentile99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    // Where the worst frames go, worst first.
    std::vector<Frame> worstFirst = frames;
    std::sort(worstFirst.begin(), worstFirst.end(), [](const Frame& a, const Frame& b) { return a.seconds > b.seconds; });
    const Frame& worst = worstFirst[0];
    std::fprintf(stderr, "bench_smoothness: %zu frames, median %.2f ms, 99th percentile %.2f ms; worst:", frames.size(),
                 median * 1e3, percentile99 * 1e3);
    for (size_t index = 0; index < 5; ++index)
        std::fprintf(stderr, " %.1f ms (part %d, %.2f s)", worstFirst[index].seconds * 1e3, worstFirst[index].part,
                     worstFirst[index].partTime);
    std::fprintf(stderr, "\n");
    bench::ReportInfo("show_p99_frame_vs_median", percentile99 / median, bench::PairTiming{percentile99, median});
    return bench::Report("show_worst_frame_vs_median", bench::PairTiming{worst.seconds, median}, 5.0) ? 0 : 1;
}
