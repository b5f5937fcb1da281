// The bundled show drawn at 1280x960 in fixed steps by the player as it starts, against the same player
// held to one processor: the GL driver's software rasteriser draws on every processor the player keeps.
#include <sched.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../bench_report.h"

namespace {
// Two pictures a second of show time: every part is drawn, in a few minutes on a small machine.
constexpr const char* kArguments = " --headless --quiet --mode 1280x960x32 --fps 2 --seed 1 --config ";

bool Play(const std::string& prefix) {
    std::string command = prefix + "\"" KYREL_PLAYER "\"" + kArguments + "\"" KYREL_DEMO_DIR "/DefaultConfig.xml\"";
    int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

int main() {
    cpu_set_t given;
    CPU_ZERO(&given);
    if (sched_getaffinity(0, sizeof(given), &given) != 0 || CPU_COUNT(&given) < 2) {
        std::printf("show_fps_every_processor_vs_one: not measured, this machine gives one processor\n");
        return 0;
    }
    int first = 0;
    while (!CPU_ISSET(first, &given)) ++first;
    const std::string bound = "taskset -c " + std::to_string(first) + " ";
    bool played = true;
    // Frames per second go as the inverse of the time of the same frames: the speed of the free player.
    bench::PairTiming timing = bench::TimeSideBySide([&] { played = Play("") && played; },
                                                     [&] { played = Play(bound) && played; }, 2);
    bench::Expect(played, "the player did not play the show");
    return bench::ReportSpeed("show_fps_every_processor_vs_one", timing, 1.4) ? 0 : 1;
}
