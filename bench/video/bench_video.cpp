// Recording costs: the bundled show recorded uncompressed against the same frames drawn headless without
// recording, and our H.264 recording against the ffmpeg program encoding the same raw frames from a file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/avi_writer.h"
#include "../bench_report.h"

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> Picture(int width, int height, int n) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x + n * 3);
            p[1] = static_cast<uint8_t>(y * 2 - n);
            p[2] = static_cast<uint8_t>((x * y) / 64 + n);
        }
    return pixels;
}

}  // namespace

int main() {
    // The recordings go to memory-backed storage where the machine has it: the figure is the recorder's
    // own cost, not the disk's writing out of 230 MB a round.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string work = std::string(folder) + "/kyrel_bench_video_" + std::to_string(getpid());
    Run("mkdir -p " + work);

    // The show: the same 250 frames at a fixed step, with and without the recording.
    const std::string player = std::string(KYREL_BIN_DIR) + "/kyrel";
    const std::string show = std::string("cd '") + KYREL_DEMO_DIR + "' && '" + player +
                             "' --headless --mode 640x480x32 --fps 25 --frames 250 --seed 1";
    const std::string quiet = " > /dev/null 2>&1";
    if (access(player.c_str(), X_OK) == 0) {
        bool ok = true;
        bench::PairTiming timing = bench::TimeSideBySide(
            [&] { ok = Run(show + " --video-out '" + work + "/show.avi'" + quiet) && ok; },
            [&] { ok = Run(show + quiet) && ok; }, 5);
        if (ok) bench::Report("show_record_raw_vs_headless", timing.Ratio(), 1.15);
        else std::fprintf(stderr, "bench_video: the player did not run the bundled show\n");
    } else {
        std::fprintf(stderr, "bench_video: %s not built, show figure skipped\n", player.c_str());
    }

    // H.264: 100 frames of 640 x 480.
    const int width = 640, height = 480, count = 100;
    std::vector<std::vector<uint8_t>> pictures;
    {
        std::ofstream raw(work + "/frames.raw", std::ios::binary);
        for (int n = 0; n < count; ++n) {
            pictures.push_back(Picture(width, height, n));
            raw.write(reinterpret_cast<const char*>(pictures.back().data()), static_cast<std::streamsize>(pictures.back().size()));
        }
    }
    const std::string ffmpeg = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i '" + work +
                               "/frames.raw' -vf vflip -c:v libx264 -pix_fmt yuv420p '" + work + "/ffmpeg.avi'";
    bool ok = true;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            CAviWriter writer;
            writer.Open(width, height, 25.0f, work + "/ours.avi", VideoCodec::H264);
            for (const auto& picture : pictures) writer.WriteFrame(picture.data());
            writer.Close();
        },
        [&] { ok = Run(ffmpeg) && ok; }, 3);
    if (ok) bench::Report("h264_record_vs_ffmpeg_program", timing.Ratio(), 1.15);
    else std::fprintf(stderr, "bench_video: ffmpeg with libx264 did not run\n");
    Run("rm -rf '" + work + "'");
    return 0;
}
