// Recording costs: the bundled show recorded uncompressed against the same frames drawn headless without
// recording, and our H.264 recording against the ffmpeg program encoding the same raw frames from a file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/avi_writer.h"
#include "../bench_report.h"

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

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
    // A figure that could not be measured fails the run: the player and ffmpeg are part of what is measured.
    if (access(player.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_video: %s is not built\n", player.c_str());
        Run("rm -rf '" + work + "'");
        return 1;
    }
    bool allOk = true;
    {
        bool ran = true;
        bench::PairTiming timing = bench::TimeSideBySide(
            [&] { ran = Run(show + " --video-out '" + work + "/show.avi'" + quiet) && ran; },
            [&] { ran = Run(show + quiet) && ran; }, 5);
        // 250 uncompressed pictures of 640 x 480 at three bytes a pixel.
        const uintmax_t recorded = FileSize(work + "/show.avi"), least = uintmax_t(250) * 640 * 480 * 3;
        if (!ran || recorded < least) {
            std::fprintf(stderr, "bench_video: the player did not run the bundled show (recording of %ju bytes, %ju at least)\n",
                         recorded, least);
            Run("rm -rf '" + work + "'");
            return 1;
        }
        allOk &= bench::Report("show_record_raw_vs_headless", timing, 1.15);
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
    bool ran = true, opened = true;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            CAviWriter writer;
            writer.Open(width, height, 25.0f, work + "/ours.avi", VideoCodec::H264);
            opened = writer.IsOpen() && opened;
            for (const auto& picture : pictures) writer.WriteFrame(picture.data());
            writer.Close();
        },
        [&] { ran = Run(ffmpeg) && ran; }, 3);
    const uintmax_t ours = FileSize(work + "/ours.avi"), theirs = FileSize(work + "/ffmpeg.avi");
    Run("rm -rf '" + work + "'");
    if (!ran || theirs == 0) {
        std::fprintf(stderr, "bench_video: ffmpeg with libx264 did not run\n");
        return 1;
    }
    bench::Expect(opened && ours > 0, "our H.264 recording was not written (%ju bytes)", ours);
    allOk &= bench::Report("h264_record_vs_ffmpeg_program", timing, 1.15);
    return allOk ? 0 : 1;
}
