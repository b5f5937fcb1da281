// One frame of the Particles modifier with 10 000 live particles on the recording device, against
// the same 10 000 camera-facing quads drawn bare: what the modifier's ages, forces and turning add.
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench_report.h"
#include "engine/modifier_factory.h"
#include "modifiers/modifier_table.h"
#include "modifiers/particles.h"
#include "render/effect_drawing.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

namespace {

// Builds a one-object scene and a small picture in memory, registers both as embedded resources
// and has the modifier find them by name. The modifier is then ticked against a loop that turns
// and draws its own quads on the same device. Both sides empty the device's log before a frame, so
// the count read after the loop is that of the last frame alone.
constexpr int kParticles = 10000;
// Frames in one timed call; the printed times are divided by it, while the ratio needs no division
// because both sides draw the same number.
constexpr int kFrames = 10;

bool ReportParticlesFigure() {
    Mdl4Chunk root = mdl4::Root(100);
    root.Add(mdl4::CubeMeshe("Emitter"));
    std::vector<unsigned char> scene = BuildMdl4(root);
    std::vector<unsigned char> picture = BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_RGB, 8});
    // Both vectors outlive these entries, which are removed before the function returns.
    RegisterEmbeddedResource("bench_particles.kyrelmdl4", scene.data(), scene.size());
    RegisterEmbeddedResource("bench_particles.png", picture.data(), picture.size());

    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    CScene loaded(&device);
    loaded.Load("bench_particles.kyrelmdl4");

    RegisterModifiers();
    std::unique_ptr<CMDLModifier> particles(CModifierFactory::Get().Create(&device, &loaded, "Particles"));
    // A spray whose particles all live through the measured frames.
    const std::pair<const char*, std::string> params[] = {
        {"ObjetName", "Emitter"},   {"Texture", "bench_particles.png"}, {"Effect", "1"},
        {"NBParticle", std::to_string(kParticles)}, {"LifeTimeParticules", "1000"}, {"ForceVisible", "1"},
        {"AmplitudeX", "2"},        {"AmplitudeY", "2"},               {"AmplitudeZ", "2"}};
    for (const auto& [name, value] : params) particles->SetParam(name, value);
    // Init runs at frame 0 and the ticks follow from frame 25, so the particles are measured after
    // their start.
    CClock::SetFrame(0);
    particles->Init();
    CClock::SetFrame(25);

    // The bare side: the same number of quads turned to the camera and drawn one by one.
    const Quad& corners = DoubleQuad();
    std::vector<Vector3> positions(kParticles);
    // A grid 100 wide: n = 250 lands at (50, 2, 0).
    for (int n = 0; n < kParticles; ++n) positions[n] = Vector3(float(n % 100), float(n / 100), 0.0f);

    size_t drawn = 0, bareDrawn = 0;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                device.ResetLog();
                particles->Tick(TestFrame());
            }
            drawn = device.Draws().size();
        },
        [&] {
            for (int frame = 0; frame < kFrames; ++frame) {
                device.ResetLog();
                // Worked out once a frame and shared by all its quads.
                const Matrix16 facing = CameraFacing(&device);
                for (const Vector3& position : positions) {
                    // FaceCamera changes the quad in place, so each one starts from a fresh copy
                    // of the corners.
                    Quad quad = corners;
                    FaceCamera(quad, facing, position);
                    device.Draw(kTriangleStrip, quad.data(), 4);
                }
            }
            bareDrawn = device.Draws().size();
        });
    // The modifier goes first, while the device and scene it was given still exist and its
    // resources are still registered.
    particles->Release();
    particles.reset();
    RemoveEmbeddedResource("bench_particles.kyrelmdl4");
    RemoveEmbeddedResource("bench_particles.png");
    std::fprintf(stderr, "# %zu particle draws a frame: modifier %.3f ms, bare quads %.3f ms\n", drawn,
                 timing.subject * 1e3 / kFrames, timing.reference * 1e3 / kFrames);
    // The ratio means something only if both sides drew the full count; particles that had died
    // would make the modifier look cheaper.
    bench::Expect(drawn == static_cast<size_t>(kParticles), "the modifier drew %zu particles a frame, not %d", drawn,
                  kParticles);
    bench::Expect(bareDrawn == static_cast<size_t>(kParticles), "the bare side drew %zu quads a frame, not %d", bareDrawn,
                  kParticles);
    return bench::Report("particles_10000_live_vs_bare_quad_draws", timing, 2.0);
}

}  // namespace

int main() {
    CClock::SetFixedStep(true, 25.0f);
    return ReportParticlesFigure() ? 0 : 1;
}
