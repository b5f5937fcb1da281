// Loading a generated 20 MB MDL4 scene (reader, steps after it, upload to the recording device)
// against reading the same file's bytes from disk into memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/log.h"
#include "bench_report.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

namespace {

volatile unsigned g_sink = 0;

void ReadBytes(const std::string& path, std::vector<unsigned char>& buffer) {
    int fd = open(path.c_str(), O_RDONLY);
    size_t got = 0;
    while (got < buffer.size()) {
        ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    g_sink = g_sink + buffer[0] + buffer[got - 1];
}

}  // namespace

// bench_tracks.cpp
bool ReportTrackFigure();

int main() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kyrel-bench-scene-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "big.kyrelmdl4").string();
    // 200 meshes of 2 700 vertices: about 20 MB.
    std::vector<unsigned char> bytes = mdl4::BuildLargeScene(200, 2700);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("scene file: %.1f MB\n", bytes.size() / 1e6);

    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    std::vector<unsigned char> buffer(bytes.size());
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            CScene scene(&device);
            scene.Load(path);
            g_sink = g_sink + unsigned(scene.GetVertexTotal());
        },
        [&] { ReadBytes(path, buffer); }, 5);
    bool ok = bench::Report("scene load vs reading its bytes", timing.Ratio(), 1.5);
    std::filesystem::remove_all(folder);
    bool tracksOk = ReportTrackFigure();
    return ok && tracksOk ? 0 : 1;
}
