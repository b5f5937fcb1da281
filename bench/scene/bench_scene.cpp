// Loading a generated 20 MB MDL4 scene (reader, steps after it, upload to the recording device)
// against reading the same file's bytes into a new buffer through the same file layer.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_report.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

namespace {

volatile unsigned g_sink = 0;

// What any program does to hold a file's bytes: open it (mapped whole, as the scene reader opens it), take
// memory for them, copy them in. The bytes read.
size_t ReadBytes(const std::string& path) {
    CFile file;
    if (!file.Open(path, FileReading::Whole) || file.Size() == 0) return 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[file.Size()]);
    size_t got = file.Read(buffer.get(), file.Size());
    if (got > 0) g_sink = g_sink + buffer[0] + buffer[got - 1];
    return got;
}

}  // namespace

// bench_tracks.cpp
bool ReportTrackFigure();
// bench_scene_draw.cpp
bool ReportSceneDrawFigure();

int main() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kyrel-bench-scene-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "big.kyrelmdl4").string();
    // 200 meshes of 2 700 vertices: about 20 MB.
    std::vector<unsigned char> bytes = mdl4::BuildLargeScene(200, 2700);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    constexpr int kMeshes = 200, kVertices = 2700;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            CScene scene(&device);
            scene.Load(path);
            bench::Expect(scene.meshes.size() == size_t(kMeshes) && scene.GetVertexTotal() == kMeshes * kVertices,
                          "the scene loaded %zu meshes of %d vertices in all, not %d of %d", scene.meshes.size(),
                          scene.GetVertexTotal(), kMeshes, kMeshes * kVertices);
            g_sink = g_sink + unsigned(scene.GetVertexTotal());
        },
        [&] {
            size_t got = ReadBytes(path);
            bench::Expect(got == bytes.size(), "read %zu bytes of %zu", got, bytes.size());
        },
        9);
    std::fprintf(stderr, "# scene file %.1f MB: load %.1f ms, read %.1f ms (best of 9)\n", bytes.size() / 1e6,
                 timing.subject * 1e3, timing.reference * 1e3);
    bool ok = bench::Report("scene_load_20mb_vs_reading_its_bytes", timing, 1.5);
    std::filesystem::remove_all(folder);
    bool tracksOk = ReportTrackFigure();
    bool drawOk = ReportSceneDrawFigure();
    return ok && tracksOk && drawOk ? 0 : 1;
}
