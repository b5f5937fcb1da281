// The stencil shadow of a 10 000-face torus (silhouette search, volume and its three draws) against
// drawing the same mesh twice, both on the recording device.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "engine/mdl_modifier.h"
#include "modifiers/stencil_shadow.h"
#include "render/device_objects.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

namespace {

// A torus of 100 x 50 cells (10 000 faces, 5 000 vertices): a closed caster like the show's own.
Mdl4Chunk Torus(const std::string& name) {
    constexpr int kAround = 100, kTube = 50;
    constexpr float kRadius = 10.0f, kTubeRadius = 3.0f;
    std::vector<Float3> positions;
    for (int a = 0; a < kAround; ++a)
        for (int t = 0; t < kTube; ++t) {
            float u = 6.2831853f * static_cast<float>(a) / kAround, v = 6.2831853f * static_cast<float>(t) / kTube;
            float ring = kRadius + kTubeRadius * std::cos(v);
            positions.push_back({ring * std::cos(u), kTubeRadius * std::sin(v), ring * std::sin(u)});
        }
    std::vector<std::array<uint16_t, 3>> faces;
    auto at = [](int a, int t) { return static_cast<uint16_t>((a % kAround) * kTube + t % kTube); };
    for (int a = 0; a < kAround; ++a)
        for (int t = 0; t < kTube; ++t) {
            faces.push_back({at(a, t), at(a, t + 1), at(a + 1, t)});
            faces.push_back({at(a + 1, t), at(a, t + 1), at(a + 1, t + 1)});
        }
    return mdl4::Meshe(name, "", "", {}, {-13, -3, -13}, {13, 3, 13}).Add(mdl4::Positions(positions)).Add(mdl4::Faces(faces));
}

}  // namespace

int main() {
    Mdl4Chunk root = mdl4::Root(100);
    root.Add(Torus("Torus.UserModif"));
    root.Add(mdl4::Light("Sun", "", false, {30, 40, 10}));
    std::vector<unsigned char> bytes = BuildMdl4(root);
    RegisterEmbeddedResource("bench_shadow.kyrelmdl4", bytes.data(), bytes.size());

    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    CScene scene(&device);
    scene.Load("bench_shadow.kyrelmdl4");
    CMeshe* torus = scene.FindMeshe("Torus.UserModif");
    CStencilShadow shadow(&device, &scene);
    shadow.SetParam("Object", "Torus.UserModif");
    shadow.SetParam("Light", "Sun");
    shadow.Init();

    constexpr int kRepeats = 200;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int repeat = 0; repeat < kRepeats; ++repeat) {
                device.ResetLog();
                shadow.Render();
            }
        },
        [&] {
            for (int repeat = 0; repeat < kRepeats; ++repeat) {
                device.ResetLog();
                torus->GetVertexBuffer()->DrawIndexed();
                torus->GetVertexBuffer()->DrawIndexed();
            }
        },
        15);
    shadow.Release();
    RemoveEmbeddedResource("bench_shadow.kyrelmdl4");
    std::fprintf(stderr, "# %d faces, volume of %d vertices: shadow %.3f ms, two mesh draws %.3f ms\n",
                 static_cast<int>(torus->faces.size()), shadow.GetVolumeVertexCount(), timing.subject * 1e3 / kRepeats,
                 timing.reference * 1e3 / kRepeats);
    return bench::Report("stencil_shadow_of_10000_faces_vs_two_mesh_draws", timing.Ratio(), 3.0) ? 0 : 1;
}
