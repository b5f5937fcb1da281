// One frame of a 1 000-mesh scene on the recording device against the same 1 000 indexed draws made
// bare: what the scene's drawing adds (state blocks, view test, sorting, textures, counters).
#include <cstdio>
#include <string>

#include "bench_report.h"
#include "render/device_objects.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

bool ReportSceneDrawFigure() {
    constexpr int kColumns = 40;
    constexpr int kRows = 25;
    Mdl4Chunk root = mdl4::Root(100);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            std::string name = "Box" + std::to_string(row * kColumns + column);
            // Every tenth one blended, so that the back-to-front sort has work to do.
            if ((row * kColumns + column) % 10 == 0) name += ".Alpha";
            // The offsets use whole-number division, 40 * 3 / 2 = 60 and 25 * 3 / 2 = 37, so
            // columns run from x -60 to 57 and rows from y -37 to 35, roughly centred on the
            // origin. The grid has to stay wholly in view, because the check after the timing
            // wants all 1 000 meshes drawn.
            root.Add(mdl4::CubeMeshe(name, {float(column * 3 - kColumns * 3 / 2), float(row * 3 - kRows * 3 / 2), 0}));
        }
    root.Add(mdl4::Camera("Eye", "", {0, 0, -200}, 1.3f, 0, "", {0, 0, 0}));
    std::vector<unsigned char> bytes = BuildMdl4(root);
    RegisterEmbeddedResource("bench_draw.kyrelmdl4", bytes.data(), bytes.size());

    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    // Draws() is still read below with call recording off: both checks depend on its size.
    device.SetRecordCalls(false);
    device.SetNearPlane(1.0f);
    device.SetFarPlane(1000.0f);
    CScene scene(&device);
    scene.Load("bench_draw.kyrelmdl4");
    // Boxes and the face count are switched off so that a scene frame comes to exactly one draw
    // per mesh, the same as the bare side.
    scene.showBoxes = false;
    scene.showFaceCount = false;
    float frame = 0.0f;
    size_t sceneDraws = 0, bareDraws = 0;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                // Emptying the log before each frame makes Draws() hold the last frame alone, 1
                // 000 draws and not 20 000. The bare side resets it too, so both sides pay for it.
                device.ResetLog();
                scene.Draw(frame);
                frame += 1.0f;
            }
            sceneDraws = device.Draws().size();
        },
        [&] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                device.ResetLog();
                for (CMeshe* meshe : scene.meshes) meshe->GetVertexBuffer()->DrawIndexed();
            }
            bareDraws = device.Draws().size();
        },
        9);
    const size_t meshes = size_t(kColumns) * kRows;
    bench::Expect(scene.meshes.size() == meshes && bareDraws == meshes, "the bare side drew %zu of %zu meshes",
                  bareDraws, meshes);
    // A mesh dropped by the view test would make the scene side cheaper than the bare one, so the
    // figure only counts if both the scene's counter and the device saw every mesh.
    bench::Expect(size_t(scene.GetDrawnMesheCount()) == meshes && sceneDraws == meshes,
                  "a scene frame drew %zu times (%d meshes counted), not the %zu meshes", sceneDraws,
                  scene.GetDrawnMesheCount(), meshes);
    RemoveEmbeddedResource("bench_draw.kyrelmdl4");
    std::fprintf(stderr, "# %d meshes, %d drawn: scene frame %.3f ms, bare draws %.3f ms\n", int(scene.meshes.size()),
                 scene.GetDrawnMesheCount(), timing.subject * 1e3 / 20, timing.reference * 1e3 / 20);
    return bench::Report("scene_frame_of_1000_meshes_vs_bare_indexed_draws", timing, 3.0);
}
