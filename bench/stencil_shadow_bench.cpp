// The stencil shadow of a 10 000-face torus (silhouette search, volume and its three draws) against the same
// volume worked out and drawn by hand, both on the recording device: the faces turned to the light toggle their
// edges (numbered, with the face normals, once beforehand, as the modifier does at Init), each edge left over
// becomes two triangles pushed away from the light, and the volume is drawn twice and the screen shaded once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench_report.h"
#include "engine/mdl_modifier.h"
#include "modifiers/mesh_modifier_helpers.h"
#include "modifiers/stencil_shadow.h"
#include "render/device_objects.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

namespace {

// A torus of 100 x 50 cells (10 000 faces, 5 000 vertices): a closed caster like the show's own.
Mdl4Chunk Torus(const std::string& name) {
    // The cell counts give 100 * 50 = 5 000 vertices, which a uint16_t index can address, and two
    // faces a cell make the 10 000 that main checks for after loading.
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
    // Both indices wrap, so the last ring and the last tube step join the first: at(99, 50) is 99
    // * 50 + 0 = 4950, the same vertex as at(99, 0). Without the wrap the torus would have open
    // borders, and edges there would belong to one face instead of two.
    auto at = [](int a, int t) { return static_cast<uint16_t>((a % kAround) * kTube + t % kTube); };
    for (int a = 0; a < kAround; ++a)
        for (int t = 0; t < kTube; ++t) {
            // The two triangles of a cell share the diagonal and walk it in opposite directions,
            // so both wind the same way. Here the cross product of their sides points out of the
            // tube, which the facing test in Build depends on.
            faces.push_back({at(a, t), at(a, t + 1), at(a + 1, t)});
            faces.push_back({at(a + 1, t), at(a, t + 1), at(a + 1, t + 1)});
        }
    // The bounding box follows from the radii: 10 + 3 = 13 around the ring and 3 up and down.
    return mdl4::Meshe(name, "", "", {}, {-13, -3, -13}, {13, 3, 13}).Add(mdl4::Positions(positions)).Add(mdl4::Faces(faces));
}

// The shadow volume worked out the plain way.
class CBareShadowVolume {
public:
    // Numbers the edges and stores the face normals once, so that Build does no searching. The
    // vertices are kept by reference, so the mesh has to outlive this object and keep its
    // sourceVertices in place.
    explicit CBareShadowVolume(const CMeshe& meshe) : m_vertices(meshe.sourceVertices) {
        std::map<std::pair<uint16_t, uint16_t>, uint32_t> numbers;
        for (const Face& face : meshe.faces) {
            for (int e = 0; e < 3; ++e) {
                uint16_t a = face[e], b = face[(e + 1) % 3];
                // The smaller index goes first in the key, so two neighbours that walk the edge in
                // opposite directions get the same number. For an edge already in the map, insert
                // leaves the old entry and returns it; a new one takes the current size, hence 0,
                // 1, 2 and so on.
                auto [at, added] = numbers.insert({{std::min(a, b), std::max(a, b)}, uint32_t(numbers.size())});
                m_faceEdges.push_back(at->second);
            }
            const RenderVertex &p0 = m_vertices[face[0]], &p1 = m_vertices[face[1]], &p2 = m_vertices[face[2]];
            // The normal is left at its unnormalised length because Build looks at nothing but the
            // sign of its dot product.
            Vector3 normal = Cross(Vector3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), Vector3(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z));
            m_normals.push_back(normal);
            m_faces.push_back(face);
        }
        m_listed.assign(numbers.size(), 0);
        m_direction.assign(numbers.size(), {});
        // An edge adds at most six vertices, so this capacity covers the largest volume and Build
        // does not reallocate while it is being timed.
        m_volume.reserve(numbers.size() * 6);
    }

    // The volume from the light's direction, as triangles.
    const std::vector<RenderVertex>& Build(const Vector3& toLight, float length) {
        // Toggling leaves a flag at 1 where an odd number of facing faces use the edge. Between
        // two facing neighbours it goes 0, 1, 0 and drops out; between a facing and an averted one
        // it stays at 1, which makes it part of the silhouette.
        for (size_t f = 0; f < m_faces.size(); ++f) {
            if (Dot(m_normals[f], toLight) < 0.0f) continue;
            const Face& face = m_faces[f];
            for (int e = 0; e < 3; ++e) {
                uint32_t number = m_faceEdges[f * 3 + size_t(e)];
                m_listed[number] ^= 1;
                // Kept in the order in which the facing face walks the edge, so the sides of the
                // volume wind consistently. A later face may overwrite it, which does no harm on a
                // closed mesh, as the edge has then cancelled out.
                m_direction[number] = {face[e], face[(e + 1) % 3]};
            }
        }
        m_volume.clear();
        // The push scales with the length of toLight, which is not normalised here: a light 50
        // units away with length 10 moves the far corners by 500.
        const Vector3 push = toLight * length;
        for (size_t number = 0; number < m_listed.size(); ++number) {
            if (!m_listed[number]) continue;
            // Clearing the flag while reading it leaves the whole array at zero for the next
            // Build, which relies on starting from there.
            m_listed[number] = 0;
            const RenderVertex &va = m_vertices[m_direction[number].first], &vb = m_vertices[m_direction[number].second];
            Vector3 a(va.x, va.y, va.z), b(vb.x, vb.y, vb.z), farA = a - push, farB = b - push;
            for (const Vector3& corner : {a, b, farA, b, farB, farA}) {
                RenderVertex vertex{};
                vertex.x = corner.x;
                vertex.y = corner.y;
                vertex.z = corner.z;
                m_volume.push_back(vertex);
            }
        }
        return m_volume;
    }

private:
    const std::vector<RenderVertex>& m_vertices;
    std::vector<Face> m_faces;
    std::vector<Vector3> m_normals;
    // Three entries a face, in face order: edge e of face f is at f * 3 + e.
    std::vector<uint32_t> m_faceEdges;
    std::vector<uint8_t> m_listed;
    std::vector<std::pair<uint16_t, uint16_t>> m_direction;
    std::vector<RenderVertex> m_volume;
};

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
    bench::Expect(torus && torus->faces.size() == 10000, "the torus of 10 000 faces did not load");
    CStencilShadow shadow(&device, &scene);
    shadow.SetParam("Object", "Torus.UserModif");
    shadow.SetParam("Light", "Sun");
    shadow.Init();

    // One frame of the modifier: its volume twice (front faces, back faces) and the quad that shades the screen.
    device.ResetLog();
    shadow.Render(TestFrame());
    // Copied out of the device, because later passes reset its log while the shade quad taken from
    // this frame is still drawn from.
    const std::vector<RecordedDraw> frame = device.Draws();
    const int volume = shadow.GetVolumeVertexCount();
    bench::Expect(volume > 0 && frame.size() == 3 && int(frame[0].vertices.size()) == volume &&
                      int(frame[1].vertices.size()) == volume,
                  "the shadow of the torus drew %zu times with a volume of %d vertices, not its volume twice and a quad",
                  frame.size(), volume);
    const RecordedDraw& shade = frame[2];

    // The volume by hand, from the same light (the scene stands still).
    CBareShadowVolume bare(*torus);
    const Vector3 toLight = LightPositionAt(scene.FindLight("Sun"), 0.0f) - torus->GetPosition(0.0f);
    constexpr float kVolumeLength = 10.0f;
    // Build runs twice in this statement, once for the test and once for the message. Both give
    // the same size since it leaves no flags set behind.
    bench::Expect(int(bare.Build(toLight, kVolumeLength).size()) == volume, "the volume by hand has %zu vertices, not %d",
                  bare.Build(toLight, kVolumeLength).size(), volume);

    constexpr int kRepeats = 200;
    size_t shadowDraws = 0, handDraws = 0, shadowVertices = 0, handVertices = 0;
    // The log is reset at the start of each repeat, so after the loop it holds just the last
    // frame, and the counts are those of one frame rather than of 200.
    auto drawn = [&](size_t& draws, size_t& vertices) {
        draws = device.Draws().size();
        vertices = 0;
        for (const RecordedDraw& draw : device.Draws()) vertices += draw.vertices.size();
    };
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int repeat = 0; repeat < kRepeats; ++repeat) {
                device.ResetLog();
                shadow.Render(TestFrame());
            }
            drawn(shadowDraws, shadowVertices);
        },
        [&] {
            for (int repeat = 0; repeat < kRepeats; ++repeat) {
                device.ResetLog();
                const std::vector<RenderVertex>& triangles = bare.Build(toLight, kVolumeLength);
                device.Draw(kTriangleList, triangles.data(), static_cast<int>(triangles.size()));
                device.Draw(kTriangleList, triangles.data(), static_cast<int>(triangles.size()));
                // The quad is replayed from the recorded frame, so both sides submit the same
                // number of vertices and differ in the work that leads to them.
                device.Draw(shade.type, shade.vertices.data(), static_cast<int>(shade.vertices.size()));
            }
            drawn(handDraws, handVertices);
        },
        15);
    shadow.Release();
    RemoveEmbeddedResource("bench_shadow.kyrelmdl4");
    // Two passes over the volume plus the four corners of the quad.
    bench::Expect(shadowDraws == 3 && shadowVertices == size_t(volume) * 2 + 4,
                  "a shadow frame drew %zu times, %zu vertices", shadowDraws, shadowVertices);
    bench::Expect(handDraws == 3 && handVertices == shadowVertices, "the hand-drawn frame drew %zu times, %zu vertices",
                  handDraws, handVertices);
    // The timings cover a whole run of repeats in seconds, so 0.4 s over 200 repeats prints as 2
    // ms a frame.
    std::fprintf(stderr, "# %d faces, volume of %d vertices: shadow %.3f ms, the volume by hand %.3f ms a frame\n",
                 static_cast<int>(torus->faces.size()), volume, timing.subject * 1e3 / kRepeats,
                 timing.reference * 1e3 / kRepeats);
    return bench::Report("stencil_shadow_of_10000_faces_vs_its_volume_by_hand", timing, 3.0) ? 0 : 1;
}
