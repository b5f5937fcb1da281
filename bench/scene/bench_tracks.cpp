// Evaluating every track of a 500-object animated scene for one frame against as many bare
// Catmull-Rom and slerp evaluations on key values already at hand; and, for information, the whole
// object update of that frame (tracks, matrices, hierarchy) against the same bare evaluations.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/math/interpolation.h"
#include "base/math/quaternion.h"
#include "bench_report.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

namespace {

constexpr int kObjects = 500;
constexpr uint32_t kFrames = 100;
// Frames drawn per timed run: enough work to time, spread over the whole animation.
constexpr int kFramesPerRun = 64;

volatile float g_sink = 0.0f;

// Step 0 gives frame 0.37, step 1 gives 1.90 and step 63 gives 96.76, so the 64 steps of a run
// stay below 100 without wrapping. None of them lands on a whole frame, so there is a fraction to
// interpolate each time.
float FrameOfStep(int step) { return std::fmod(0.37f + float(step) * 1.53f, float(kFrames)); }

// Keys on every frame, as the converter resamples them; one object in five starts a chain of parents.
std::vector<unsigned char> BuildAnimatedScene() {
    Mdl4Chunk root = mdl4::Root(kFrames);
    for (int i = 0; i < kObjects; ++i) {
        std::string name = "Part" + std::to_string(i);
        // Parents come in chains of five: Part0 has none, Part1 hangs from Part0, and so on to
        // Part4, then Part5 starts afresh. A parent is added before its children.
        std::string parent = i % 5 == 0 ? "" : "Part" + std::to_string(i - 1);
        root.Add(mdl4::Dummy(name, parent, {float(i), 0, 0}));
        std::vector<Mdl4Key> positions, rotations, scales;
        // The end frame is included, which gives 101 position and rotation keys and, with one key
        // every 10 frames, 11 scale keys. ReportTrackFigure checks these counts.
        for (uint32_t f = 0; f <= kFrames; ++f) {
            float a = float(f) * 0.05f + float(i);
            positions.push_back({f, {std::sin(a), std::cos(a), a * 0.1f}});
            // The sine and cosine of the same half angle make a quaternion of unit length, and
            // neighbouring keys are only 0.05 radians of turn apart. The last two zeros fill
            // places that KeyRotation doesn't read.
            rotations.push_back({f, {0, std::sin(a * 0.5f), 0, std::cos(a * 0.5f), 0, 0}});
            if (f % 10 == 0) scales.push_back({f, {1 + 0.1f * std::sin(a), 1, 1}});
        }
        root.Add(mdl4::TrackSet(name)
                     .Add(mdl4::Keys(mdl4id::kPositionKeys, positions))
                     .Add(mdl4::Keys(mdl4id::kRotationKeys, rotations))
                     .Add(mdl4::Keys(mdl4id::kScaleKeys, scales)));
    }
    return BuildMdl4(root);
}

Vector3 KeyVector(const Track& track, size_t index) {
    // An index past the end gives the last key, so callers can ask for i + 2 near the end of a
    // track. The track must hold at least one key, since size() - 1 wraps round on an empty one.
    const Key& key = track[std::min(index, track.size() - 1)];
    return {key.values[0], key.values[1], key.values[2]};
}

Quaternion KeyRotation(const Track& track, size_t index) {
    const Key& key = track[std::min(index, track.size() - 1)];
    return {key.values[0], key.values[1], key.values[2], key.values[3]};
}

// Every track of the set that has keys, at the frame, as the scene's update, camera and lights ask for them.
float EvaluateEveryTrack(const CObjectTracks& set, float frame) {
    float sum = 0.0f;
    // One component of each result goes into the sum, enough to make the result used. In this
    // benchmark's scene the position, rotation and scale tracks are the ones filled.
    if (!set.position.empty()) sum += EvaluateVector(set.position, frame).x;
    if (!set.rotation.empty()) sum += EvaluateRotation(set.rotation, frame).w;
    if (!set.scale.empty()) sum += EvaluateVector(set.scale, frame).x;
    if (!set.roll.empty()) sum += EvaluateScalar(set.roll, frame);
    if (!set.fov.empty()) sum += EvaluateScalar(set.fov, frame);
    if (!set.color.empty()) sum += EvaluateVector(set.color, frame).x;
    if (!set.outerCone.empty()) sum += EvaluateScalar(set.outerCone, frame);
    if (!set.innerCone.empty()) sum += EvaluateScalar(set.innerCone, frame);
    return sum;
}

}  // namespace

bool ReportTrackFigure() {
    std::vector<unsigned char> bytes = BuildAnimatedScene();
    RegisterEmbeddedResource("bench-animated.kyrelmdl4", bytes.data(), bytes.size());
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    CScene scene(&device);
    scene.Load("bench-animated.kyrelmdl4");

    // The bare evaluations read the keys around each frame straight from the same tracks.
    std::vector<const CObjectTracks*> tracks;
    // The pointers refer to tracks held by the scene's objects, so the scene has to outlive both
    // timings.
    for (C3DObjectAnim* object : scene.animatedObjects)
        if (object->GetTracks()) tracks.push_back(object->GetTracks());
    bench::Expect(tracks.size() == size_t(kObjects), "%zu of %d objects have tracks", tracks.size(), kObjects);
    // The bare side works out key indices directly from the frame number, which is right only with
    // a position and rotation key on every frame and a scale key on every tenth.
    for (const CObjectTracks* set : tracks)
        bench::Expect(set->position.size() == kFrames + 1 && set->rotation.size() == kFrames + 1 &&
                          set->scale.size() == kFrames / 10 + 1,
                      "an object's tracks hold %zu, %zu and %zu keys", set->position.size(), set->rotation.size(),
                      set->scale.size());

    auto bare = [&] {
        for (int step = 0; step < kFramesPerRun; ++step) {
            float frame = FrameOfStep(step);
            // For frame 96.76, i is 96 and s is 0.76, so the position curve takes keys 95 to 98.
            // The scale curve has scaleKey 9 and scaleS 0.676 and takes keys 8, 9 and 10, then 11,
            // which KeyVector brings back to 10.
            size_t i = size_t(frame);
            float s = frame - float(i);
            // The index is unsigned, so key 0 has to stand in for its own predecessor: i - 1 would
            // wrap.
            size_t before = i == 0 ? 0 : i - 1;
            size_t scaleKey = i / 10;
            float scaleS = frame / 10.0f - float(scaleKey);
            float sum = 0.0f;
            for (const CObjectTracks* set : tracks) {
                Vector3 position = CatmullRom(KeyVector(set->position, before), KeyVector(set->position, i),
                                              KeyVector(set->position, i + 1), KeyVector(set->position, i + 2), s);
                Quaternion rotation = Slerp(KeyRotation(set->rotation, i), KeyRotation(set->rotation, i + 1), s);
                Vector3 scale = CatmullRom(KeyVector(set->scale, scaleKey == 0 ? 0 : scaleKey - 1),
                                           KeyVector(set->scale, scaleKey), KeyVector(set->scale, scaleKey + 1),
                                           KeyVector(set->scale, scaleKey + 2), scaleS);
                // These are the same three components that EvaluateEveryTrack sums, so both sides
                // end with matching work.
                sum += position.x + rotation.w + scale.x;
            }
            // Writing to the volatile sink once per step keeps the compiler from dropping the
            // evaluations.
            g_sink = g_sink + sum;
        }
    };
    bench::PairTiming evaluation = bench::TimeSideBySide(
        [&] {
            for (int step = 0; step < kFramesPerRun; ++step) {
                float frame = FrameOfStep(step);
                float sum = 0.0f;
                for (const CObjectTracks* set : tracks) sum += EvaluateEveryTrack(*set, frame);
                g_sink = g_sink + sum;
            }
        },
        bare, 9);
    // The bare loop is timed again beside the object update, so this ratio has a reference of its
    // own taken under the same conditions.
    bench::PairTiming update = bench::TimeSideBySide(
        [&] {
            for (int step = 0; step < kFramesPerRun; ++step) {
                scene.UpdateObjects(FrameOfStep(step));
                // Reading one element of a world matrix after each update ties the sink to what
                // the update produced.
                g_sink = g_sink + scene.animatedObjects.back()->world[12];
            }
        },
        bare, 9);
    RemoveEmbeddedResource("bench-animated.kyrelmdl4");
    std::fprintf(stderr, "# animated objects: %zu, tracks per object: 3, frames per run: %d\n", tracks.size(), kFramesPerRun);
    bool ok = bench::Report("scene_tracks_of_500_objects_vs_bare_catmull_rom_slerp", evaluation, 2.0);
    // This ratio is only printed for information: the returned result depends on the track
    // evaluation alone.
    bench::ReportInfo("scene_object_update_of_500_objects_vs_bare_catmull_rom_slerp", update.Ratio(), update);
    return ok;
}
