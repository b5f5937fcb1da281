// The mesh-family modifiers on the recording device: states and draws per modifier, the messages of
// missing names and bad meshes, and the behaviours worth pinning (water steps, rain counts, light
// flicker intervals, shadow volumes and their overflow, the toon hook).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "modifier_fixture.h"
#include "modifiers/depth_effect.h"
#include "modifiers/dyna_light.h"
#include "modifiers/fire_works.h"
#include "modifiers/mesh_hunz.h"
#include "modifiers/rain_box.h"
#include "modifiers/stencil_shadow.h"
#include "modifiers/water_plane.h"
#include "scene/object_flags.h"
#include "vs_assembler.h"

using namespace mdl4;

namespace {

// A flat square of four vertices in the y = 0 plane, normal up.
Mdl4Chunk FlatQuad(const std::string& name, float half = 0.5f) {
    // Vertex 0 to 1 runs along z and 0 to 2 along x, so with half = 0.5 face (0, 1, 2) gives
    // (0,0,1) x (1,0,0) = (0,1,0), pointing up. No normals are stored; a caller that needs its own
    // adds them to the returned chunk.
    return Meshe(name, "", "", {}, {-half, 0, -half}, {half, 0, half})
        .Add(Positions({{-half, 0, -half}, {-half, 0, half}, {half, 0, -half}, {half, 0, half}}))
        .Add(Faces({{0, 1, 2}, {2, 1, 3}}));
}

// `count` separate small triangles side by side, all facing up: 3 silhouette edges each.
Mdl4Chunk SeparateTriangles(const std::string& name, int count) {
    // No two triangles share a vertex, so no edge has a second face to cancel it. Indices are 16
    // bits wide, which limits count to 21845.
    std::vector<Float3> positions;
    std::vector<std::array<uint16_t, 3>> faces;
    for (int i = 0; i < count; ++i) {
        // A hundred triangles to a row: i = 250 lands at x = 50 x 0.01 - 0.5 = 0 and z = 2 x 0.01
        // - 0.5 = -0.48. The legs of 0.005 are half the spacing, so neighbours never touch.
        float x = static_cast<float>(i % 100) * 0.01f - 0.5f, z = static_cast<float>(i / 100) * 0.01f - 0.5f;
        positions.push_back({x, 0, z});
        positions.push_back({x, 0, z + 0.005f});
        positions.push_back({x + 0.005f, 0, z});
        auto first = static_cast<uint16_t>(i * 3);
        faces.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)});
    }
    return Meshe(name, "", "", {}, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}).Add(Positions(positions)).Add(Faces(faces));
}

// The scene is built afresh for every test, so a test may deform meshes, move the lamp or swap
// materials without upsetting the next one. The meshes differ in the one property a test needs:
// the .UserModif flag in the name, the vertex count, the direction of the normals or the distance
// from the camera.
class MeshModifiers : public ModifierTest {
protected:
    void SetUp() override {
        ModifierTest::SetUp();
        Mdl4Chunk root = Root(100);
        // The only flat quad without .UserModif in its name, kept for the refusal in the water
        // plane's error cases.
        root.Add(FlatQuad("Plane01"));
        root.Add(FlatQuad("Water.UserModif"));
        // A second quad of the same shape, because a water plane replaces the vertices of its mesh
        // and one test keeps two water planes alive at once.
        root.Add(FlatQuad("Pond.UserModif"));
        // Normals facing down on corners whose order makes the cross product point up, and the other way.
        root.Add(FlatQuad("Under.UserModif").Add(Normals({{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}})));
        // Here vertex 0 to 1 runs along x and 0 to 2 along z, so the corners alone give (1,0,0) x
        // (0,0,1) = (0,-1,0), while the stored normals and the face winding both point up.
        root.Add(Meshe("Turned.UserModif", "", "", {}, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f})
                     .Add(Positions({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}}))
                     .Add(Normals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}))
                     .Add(Faces({{0, 2, 1}, {1, 2, 3}})));
        // Six vertices under an accepted name, so that only the vertex count can be the reason for
        // refusing it.
        root.Add(Meshe("Hex.UserModif", "", "", {}, {-1, 0, -1}, {1, 0, 1})
                     .Add(Positions({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}}))
                     .Add(Faces({{0, 1, 2}, {2, 1, 3}, {1, 4, 3}, {3, 4, 5}})));
        root.Add(CubeMeshe("Box.UserModif", {0, 0, 0}));
        root.Add(CubeMeshe("Far", {0, 0, 50}));
        // 6000 triangles of 3 edges make the 18000 edges that the overflow test looks for in the
        // log.
        root.Add(SeparateTriangles("Confetti.UserModif", 6000));
        // Straight above the box at the origin: the offset of 10 is what the shadow test
        // multiplies by 10 to get its extrusion of 100.
        root.Add(Light("Lamp", "", false, {0, 10, 0}));
        root.Add(Camera("Eye", "", {0, 2, -6}, 1.3f, 0, "", {0, 0, 0}));
        LoadScene(root);
        // The device gets the same position as the scene camera "Eye". Tests that never select a
        // scene camera, such as the toon one reading the position back from the shader constants,
        // rely on these values.
        const float eye[4] = {0, 2, -6, 0};
        const float target[4] = {0, 0, 0, 0};
        m_device.SetCameraPosition(eye);
        m_device.SetCameraTarget(target);
        m_device.ApplyCamera();
    }

    // The toon shader assembled from the show's own source, served under the name MeshHunz loads.
    void ServeToonShader() {
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test then goes on with no shader served.
        const char* root = std::getenv("KYREL_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        std::ifstream in(std::string(root) + "/demo/shaders/ToonShade.vsh");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> bytes;
        VsAssemblyError error;
        ASSERT_TRUE(AssembleVertexShader(text.str(), &bytes, &error)) << error.line << ": " << error.message;
        Serve(CMeshHunz::kShaderFile, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
};

}  // namespace

// One table row per modifier: parameters, the number of draws expected in a single frame, and a
// check of the recorded state. Rows with 0 draws are modifiers that act on the scene's meshes,
// lights or materials and submit nothing themselves.
TEST_F(MeshModifiers, EachModifierDrawsWithItsStates) {
    struct Case {
        const char* name;
        ParamList params;
        size_t draws;
        std::function<void(const std::vector<RecordedDraw>&)> check;
    };
    const Case cases[] = {
        {"StencilShadow", {{"Object", "Box.UserModif"}, {"Light", "Lamp"}}, 3,
         [](const std::vector<RecordedDraw>& draws) {
             // The two volume passes touch the stencil only, with depth and colour writes off.
             // Front faces count up and back faces count down, so a pixel with both in view
             // returns to its old value and one where only the front face passes the depth test
             // stays raised.
             const RecordedState& front = draws[0].state;
             EXPECT_TRUE(front.stencil);
             EXPECT_EQ(front.stencilFunc, kCompareAlways);
             EXPECT_EQ(front.stencilPass, kStencilIncrement);
             EXPECT_EQ(front.cull, kCullClockwise);
             EXPECT_FALSE(front.zWrite);
             EXPECT_FALSE(front.colorWrite[0]);
             EXPECT_EQ(front.shade, kShadeFlat);
             const RecordedState& back = draws[1].state;
             EXPECT_EQ(back.stencilPass, kStencilDecrement);
             EXPECT_EQ(back.cull, kCullCounterClockwise);
             // Both passes must submit the same volume, or the increments and decrements would not
             // cancel.
             EXPECT_EQ(draws[0].vertices.size(), draws[1].vertices.size());
             const RecordedDraw& shade = draws[2];
             EXPECT_EQ(shade.type, kTriangleStrip);
             ASSERT_EQ(shade.vertices.size(), 4u);
             EXPECT_EQ(shade.vertices[0].diffuse, 0xFF000000u);
             // The comparison reads reference <= stencil, so with a reference of 1 the black strip
             // lands just where the count is at least 1. Depth testing is off because the stencil
             // already holds the answer.
             EXPECT_EQ(shade.state.stencilFunc, kCompareLessEqual);
             EXPECT_EQ(shade.state.stencilRef, 1);
             EXPECT_EQ(shade.state.stencilPass, kStencilKeep);
             EXPECT_TRUE(shade.state.alphaBlend);
             EXPECT_FALSE(shade.state.zBuffer);
             EXPECT_TRUE(shade.state.colorWrite[0]);
         }},
        {"MeshContour", {{"Object", "Box.UserModif"}}, 1,
         [](const std::vector<RecordedDraw>& draws) {
             EXPECT_EQ(draws[0].type, kTriangleList);
             // Each outline edge is drawn as two triangles, hence a multiple of six.
             EXPECT_EQ(draws[0].vertices.size() % 6, 0u);
             EXPECT_GT(draws[0].vertices.size(), 0u);
             EXPECT_FALSE(draws[0].state.zBuffer);
             EXPECT_FALSE(draws[0].state.zWrite);
             EXPECT_FALSE(draws[0].state.alphaBlend);
             EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFFFFFFFFu);
         }},
        {"RainBox", {{"Object", "Box.UserModif"}, {"Texture", "pic.png"}}, 1,
         [](const std::vector<RecordedDraw>& draws) {
             // RayCount is not given, so this also pins its default: 300 drops of two triangles
             // each, 1800 vertices.
             EXPECT_EQ(draws[0].vertices.size(), 300u * 6);
             EXPECT_TRUE(draws[0].state.alphaBlend);
             EXPECT_EQ(draws[0].state.srcBlend, kBlendSrcAlpha);
             EXPECT_EQ(draws[0].state.destBlend, kBlendInvSrcAlpha);
             EXPECT_FALSE(draws[0].state.zWrite);
             EXPECT_TRUE(draws[0].state.zBuffer);
             EXPECT_EQ(draws[0].state.stages[0].alphaArg1, kAlphaArgTexture);
         }},
        {"FireWorks", {{"Object", "Lamp"}, {"Texture", "pic.png"}}, 1,
         [](const std::vector<RecordedDraw>& draws) {
             // The default is 100 sparks at six vertices each. One plus One blending adds them to
             // the picture, unlike the rain, which blends by its texture's alpha.
             EXPECT_EQ(draws[0].vertices.size(), 100u * 6);
             EXPECT_EQ(draws[0].state.srcBlend, kBlendOne);
             EXPECT_EQ(draws[0].state.destBlend, kBlendOne);
             EXPECT_FALSE(draws[0].state.lighting);
             EXPECT_FALSE(draws[0].state.zWrite);
             EXPECT_EQ(draws[0].state.stages[0].colorOp, kColorOpModulate);
         }},
        {"WaterPlane", {{"Object", "Water.UserModif"}}, 0, nullptr},
        {"DynaLight", {{"Light", "Lamp"}}, 0, nullptr},
        {"DepthEffect", {{"Texture", "pic.png"}}, 0, nullptr},
        {"MeshModifier", {{"Object", "Far"}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedModifier<> modifier = Make(c.name, c.params);
        std::vector<RecordedDraw> draws = Frame(*modifier, 0.5f);
        // Asserted before the check runs, since the checks index into the draws without looking at
        // their number.
        ASSERT_EQ(draws.size(), c.draws);
        if (c.check) c.check(draws);
    }
}

// Each row must make creation or Init throw. The messages are matched as substrings, so a row can
// leave out what follows, such as the limit after "is more than".
TEST_F(MeshModifiers, MissingNamesAndUnusableMeshesStopWithTheirMessages) {
    struct Case {
        const char* name;
        ParamList params;
        std::string message;
    };
    const Case cases[] = {
        {"WaterPlane", {{"Object", "Nothing"}}, "Could not find meshe [Nothing]"},
        {"WaterPlane", {{"Object", "Plane01"}}, "Cannot use mesh [Plane01], must have the flag .UserModif"},
        {"WaterPlane", {{"Object", "Hex.UserModif"}},
         "Cannot use mesh [Hex.UserModif], must have exactly 4 vertices, (Currently has 6)"},
        {"StencilShadow", {{"Object", "Nothing"}, {"Light", "Lamp"}}, "Cannot find object [Nothing]"},
        {"StencilShadow", {{"Object", "Box.UserModif"}, {"Light", "Nothing"}}, "Cannot find light [Nothing]"},
        {"MeshContour", {{"Object", "Nothing"}}, "Cannot find object [Nothing]"},
        {"RainBox", {{"Object", "Nothing"}, {"Texture", "pic.png"}}, "RainBox: Unable to find [Nothing] in [scene.kyrelmdl4]"},
        {"FireWorks", {{"Object", "Nothing"}, {"Texture", "pic.png"}}, "FireWorks: Unable to find [Nothing]"},
        // Guards of ours: counts the grid and the rain cannot hold.
        {"WaterPlane", {{"Object", "Water.UserModif"}, {"SquareSize", "3"}}, "SquareSize 3 is outside 6..256"},
        {"WaterPlane", {{"Object", "Water.UserModif"}, {"SquareSize", "1000"}}, "SquareSize 1000 is outside 6..256"},
        {"RainBox", {{"Object", "Box.UserModif"}, {"Texture", "pic.png"}, {"RayCount", "10000000"}}, "RayCount 10000000 is more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_NE(InitError(c.name, c.params).find(c.message), std::string::npos) << InitError(c.name, c.params);
    }
    // The shader is served first so that the missing object, not a missing shader file, is what
    // stops Init. This message is compared whole.
    ServeToonShader();
    EXPECT_EQ(InitError("MeshHunz", {{"Object", "Nothing"}, {"Texture", "pic.png"}}), "Cannot find object [Nothing]");
}

TEST_F(MeshModifiers, WaterPlaneReplacesTheQuadByAGridAndRipplesIt) {
    auto water = MakeAs<CWaterPlane>("WaterPlane", {{"Object", "Water.UserModif"}, {"SquareSize", "8"}});
    CMeshe* meshe = m_scene->FindMeshe("Water.UserModif");
    // SquareSize 8 gives 8 x 8 = 64 vertices and 7 x 7 cells of two triangles, 98 faces. The
    // vertex buffer has to grow from 4 vertices along with the arrays.
    ASSERT_EQ(meshe->sourceVertices.size(), 64u);
    EXPECT_EQ(meshe->faces.size(), 2u * 7 * 7);
    EXPECT_EQ(meshe->GetVertexBuffer()->GetVertexCount(), 64);
    // Vertex (i, j) is the first corner plus i/S and j/S of the two edges.
    // The quad's first edge runs along z, its second along x.
    EXPECT_FLOAT_EQ(meshe->sourceVertices[1 * 8 + 2].z, -0.5f + 1.0f / 8.0f);
    // Index 1 * 8 + 2 is i = 1, j = 2: z = -0.5 + 0.125 = -0.375 and x = -0.5 + 0.25 = -0.25.
    // Dividing by S rather than S - 1 puts the last row at 0.375, not on the far edge at 0.5.
    EXPECT_FLOAT_EQ(meshe->sourceVertices[1 * 8 + 2].x, -0.5f + 2.0f / 8.0f);

    water->DropAt(4, 4);
    Frame(*water, 0.2f);  // one step past UpdateFrequency
    Frame(*water, 0.3f);
    float moved = 0.0f;
    // The quad lies in y = 0 with its normal up, so the absolute y of a working vertex is its
    // displacement. The source vertices are not the ones to look at here.
    for (const RenderVertex& v : meshe->workingVertices) moved = std::max(moved, std::fabs(v.y));
    EXPECT_GT(moved, 1.0f) << "the drop spreads along the normal";
}

// The three quads separate the possible sources of the direction: no stored normals, stored
// normals against the corner order's result, and a corner order against the stored normals. Stored
// normals win in both conflicts.
TEST_F(MeshModifiers, WaterPlaneRisesOnTheSideTheQuadsNormalsFace) {
    struct Case {
        const char* mesh;
        float normalY;
    } cases[] = {{"Water.UserModif", 1.0f}, {"Under.UserModif", -1.0f}, {"Turned.UserModif", 1.0f}};
    for (const Case& c : cases) {
        auto water = MakeAs<CWaterPlane>("WaterPlane", {{"Object", c.mesh}, {"SquareSize", "8"}});
        // Index 9 is vertex (1, 1) of the 8 x 8 grid, an inner one with neighbours on all sides.
        EXPECT_FLOAT_EQ(m_scene->FindMeshe(c.mesh)->sourceVertices[9].ny, c.normalY) << c.mesh;
    }
}

TEST_F(MeshModifiers, WaterPlaneWithDensityOneStaysFlatAfterEveryStep) {
    auto water = MakeAs<CWaterPlane>("WaterPlane", {{"Object", "Water.UserModif"}, {"SquareSize", "16"},
                                                    {"Density", "1"}, {"AlreadyMoving", "1"}});
    float start = 0.0f;
    for (float height : water->GetCurrentField()) start = std::max(start, std::fabs(height));
    // Without waves to begin with, the zeros demanded below would prove nothing.
    ASSERT_GT(start, 0.0f) << "AlreadyMoving starts with waves";
    for (float t = 0.2f; t < 2.0f; t += 0.2f) {
        Frame(*water, t);
        // Exactly zero, not merely small: with a density of 1 one step has to take away the whole
        // height.
        for (float height : water->GetCurrentField()) ASSERT_EQ(height, 0.0f) << "t = " << t;
    }
    // Below 1 the damping is taken as 1: no division by zero, no growth.
    auto still = MakeAs<CWaterPlane>("WaterPlane", {{"Object", "Pond.UserModif"}, {"SquareSize", "10"}, {"Density", "0"}});
    // The first water plane is still alive, which is why this one works on the other quad. A
    // division by the given 0 would show up as an infinity or NaN in the field.
    Frame(*still, 0.2f);
    for (float height : still->GetCurrentField()) EXPECT_TRUE(std::isfinite(height));
}

TEST_F(MeshModifiers, RainBoxCountIsTheLastOfRayCountAndStrength) {
    // Parameters are applied in list order and both set the same count, so Strength 50 overrides
    // RayCount 300. Swapping the two entries would give 300 drops.
    auto rain = MakeAs<CRainBox>("RainBox", {{"Object", "Box.UserModif"}, {"Texture", "pic.png"}, {"RayCount", "300"}, {"Strength", "50"}});
    EXPECT_EQ(rain->GetDrops().size(), 50u);
    std::vector<RecordedDraw> draws = Frame(*rain, 0.1f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices.size(), 50u * 6);
    // Every drop starts inside the box's top face and within five seconds.
    for (const CRainBox::Drop& drop : rain->GetDrops()) {
        EXPECT_GE(drop.x, -1.0f);
        EXPECT_LE(drop.x, 1.0f);
        EXPECT_GE(drop.start, 0.0f);
    }
    // A restart places every drop again.
    std::vector<CRainBox::Drop> before = rain->GetDrops();
    rain->SetStartTime(CClock::Now());
    EXPECT_NE(before[0].x, rain->GetDrops()[0].x);
}

// Runs 60 seconds of show time in 10 ms frames. Changes are detected by their time stamp, not by
// the lamp's colour, because two draws in a row may pick the same colour.
TEST_F(MeshModifiers, DynaLightChangesAtIntervalsAroundDelayAndPicksHighAboutHalfTheTime) {
    auto light = MakeAs<CDynaLight>("DynaLight", {{"Light", "Lamp"}, {"Delay", "0.2"}, {"DelayDelta", "0.05"},
                                                  {"LowColor", "0,0,0"}, {"HighColor", "1,0.5,0.25"}});
    CLight* lamp = m_scene->FindLight("Lamp");
    float last = 0.0f;
    int changes = 0, high = 0;
    for (int step = 1; step <= 6000; ++step) {
        // Computed from the step number rather than summed up, so rounding errors do not pile up
        // over 6000 frames.
        float t = static_cast<float>(step) * 0.01f;
        Frame(*light, t);
        if (light->GetLastChange() == last) continue;
        float interval = light->GetLastChange() - last;
        // Changes land on the first 10 ms frame at or past the drawn interval.
        EXPECT_GE(interval, 0.175f - 1e-3f);
        EXPECT_LE(interval, 0.225f + 0.01f + 1e-3f);
        last = light->GetLastChange();
        ++changes;
        if (lamp->color == Vector3(1, 0.5f, 0.25f)) ++high;
    }
    // Even if every interval were the longest allowed, 0.235 s, 60 s would hold 255 changes, so
    // this bound does not depend on luck.
    EXPECT_GT(changes, 250);
    // Integer percentages, wide enough for chance: 290 changes allow 102 to 187 high picks round
    // an expected 145.
    EXPECT_GT(high, changes * 35 / 100);
    EXPECT_LT(high, changes * 65 / 100);
}

TEST_F(MeshModifiers, MeshModifierSetsTheHiddenBitAndLogsEveryFrame) {
    OwnedModifier<> hide = Make("MeshModifier", {{"Object", "Far"}, {"Hide", "1"}});
    CMeshe* far = m_scene->FindMeshe("Far");
    Frame(*hide, 0.1f);
    Frame(*hide, 0.2f);
    EXPECT_TRUE(far->HasFlags(kFlagHide));
    // Exactly two lines for two frames: the line is written each frame, even when the bit does not
    // change.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), std::string("Hide [Far] = 1")), 2);
    // A parameter changed on a running modifier takes effect at its next frame, without another
    // Init.
    hide->SetParam("Hide", "0");
    Frame(*hide, 0.3f);
    EXPECT_FALSE(far->HasFlags(kFlagHide));
    EXPECT_TRUE(Logged("Hide [Far] = 0"));

    m_log.clear();
    // Unlike the modifiers that stop on a missing object, this one logs it, initialises and then
    // does nothing per frame.
    OwnedModifier<> missing = Make("MeshModifier", {{"Object", "Ghost"}});
    EXPECT_TRUE(Logged("Unable to find [Ghost]"));
    Frame(*missing, 0.1f);
    EXPECT_FALSE(Logged("Hide [Ghost]"));
}

TEST_F(MeshModifiers, StencilVolumeExtrudesTheSilhouetteAwayFromTheLight) {
    auto shadow = MakeAs<CStencilShadow>("StencilShadow", {{"Object", "Box.UserModif"}, {"Light", "Lamp"}});
    std::vector<RecordedDraw> draws = Frame(*shadow, 0.1f);
    // Lit from straight above, the cube's silhouette is the square of four edges round one of its faces.
    ASSERT_EQ(shadow->GetVolumeVertexCount(), 4 * 6);
    const std::vector<RenderVertex>& volume = draws[0].vertices;
    for (size_t edge = 0; edge < 4; ++edge) {
        const RenderVertex* v = &volume[edge * 6];
        // (a, b, a'), (b, b', a'): the far ends are pushed 10 x (light - mesh) = 100 down.
        EXPECT_FLOAT_EQ(v[2].y, v[0].y - 100.0f);
        EXPECT_FLOAT_EQ(v[4].y, v[1].y - 100.0f);
        EXPECT_FLOAT_EQ(v[3].x, v[1].x);
        EXPECT_EQ(v[0].diffuse, 0xFF00FFu);
    }
    // Remembered instead of written out: the box is centred on y = 0, so the opposite ring must
    // lie at exactly minus this value.
    float litFaceY = volume[0].y;

    // The light passes below: the silhouette is the square round the other face.
    m_scene->FindLight("Lamp")->position = Vector3(0, -10, 0);
    draws = Frame(*shadow, 0.2f);
    ASSERT_EQ(shadow->GetVolumeVertexCount(), 4 * 6);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].y, -litFaceY);
    EXPECT_FLOAT_EQ(draws[0].vertices[2].y, draws[0].vertices[0].y + 100.0f);

    // Vertices moved by a deformation are followed: the cube turned a quarter about z still casts
    // from the ring of edges level with its top, not from the ring its old faces would give.
    for (RenderVertex& v : m_scene->FindMeshe("Box.UserModif")->sourceVertices) {
        float x = v.x;
        v.x = -v.y;
        v.y = x;
    }
    draws = Frame(*shadow, 0.3f);
    ASSERT_EQ(shadow->GetVolumeVertexCount(), 4 * 6);
    for (size_t edge = 0; edge < 4; ++edge) {
        // The light is still below, so the ring is the one from the previous step. Both ends of
        // every edge are checked, since a ring standing on its side would have vertices at both
        // heights.
        EXPECT_FLOAT_EQ(draws[0].vertices[edge * 6].y, -litFaceY) << "the faces turned with their vertices";
        EXPECT_FLOAT_EQ(draws[0].vertices[edge * 6 + 1].y, -litFaceY);
    }
}

TEST_F(MeshModifiers, SilhouettesTooLongForTheArrayWarnOnceAndDrawWhatFits) {
    for (const char* name : {"StencilShadow", "MeshContour"}) {
        SCOPED_TRACE(name);
        // Cleared per modifier, so that each must write its own warning and exactly one of it.
        m_log.clear();
        ParamList params = {{"Object", "Confetti.UserModif"}};
        if (std::string(name) == "StencilShadow") params.push_back({"Light", "Lamp"});
        OwnedModifier<> modifier = Make(name, params);
        std::vector<RecordedDraw> draws = Frame(*modifier, 0.1f);
        // Three frames overflow in the same way; the warning may come on only one of them, while
        // the last one must still draw all that fits.
        Frame(*modifier, 0.2f);
        draws = Frame(*modifier, 0.3f);
        ASSERT_FALSE(draws.empty());
        // 5461 edges x 6 = 32766 vertices, out of the 108000 that 18000 edges would need.
        EXPECT_EQ(draws[0].vertices.size(), 5461u * 6);
        EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                                [](const std::string& line) { return line.find("18000 edges") != std::string::npos; }),
                  1);
    }
}

TEST_F(MeshModifiers, FireWorksBurstOnTheFirstFrameAndFlyUnderGravity) {
    // A RecycleDelta of 0 takes the variation out of the interval, so the next burst is due 5
    // seconds after the first.
    auto fire = MakeAs<CFireWorks>("FireWorks", {{"Object", "Lamp"}, {"Texture", "pic.png"}, {"RecycleTime", "5"},
                                                 {"RecycleDelta", "0"}});
    Frame(*fire, 0.0f);
    EXPECT_EQ(fire->GetLaunchTime(), 0.0f);
    // Copied, because the following frames update the sparks in place and the starting values are
    // needed afterwards.
    CFireWorks::Spark first = fire->GetSparks()[0];
    EXPECT_EQ(first.origin, Vector3(0, 10, 0));
    Frame(*fire, 0.5f);
    const CFireWorks::Spark& later = fire->GetSparks()[0];
    // f = 4 x 0.5 = 2: origin + 2 x direction + 0.5 x 4 x (0, -7, 0).
    Vector3 expected = first.origin + first.direction * 2.0f + Vector3(0, -14.0f, 0);
    EXPECT_NEAR(later.position.x, expected.x, 1e-3f);
    EXPECT_NEAR(later.position.y, expected.y, 1e-3f);
    // Fading runs on plain seconds, not on the scaled f of the flight: a spark with a lifetime of
    // 2 would stand at 1 - 0.5 / 2 = 0.75 here.
    EXPECT_NEAR(later.alpha, 1.0f - 0.5f / later.lifetime, 1e-5f);
    float speed = Length(first.direction);
    EXPECT_GE(speed, 50.0f - 1e-3f);
    EXPECT_LE(speed, 75.0f + 1e-3f);
    // No second burst before the interval has passed; one right after it.
    Frame(*fire, 4.9f);
    EXPECT_EQ(fire->GetLaunchTime(), 0.0f);
    Frame(*fire, 5.01f);
    EXPECT_FLOAT_EQ(fire->GetLaunchTime(), 5.01f);
}

TEST_F(MeshModifiers, DepthEffectGivesNearMeshesTheLastMapAndPrintsItsFigures) {
    auto depth = MakeAs<CDepthEffect>("DepthEffect", {{"Texture", "pic.png, white.jpg"}, {"MaxZ", "100"}});
    ASSERT_EQ(depth->GetMaps().size(), 2u);
    EXPECT_EQ(depth->GetMaps()[1]->name, "Map 1");
    // The distances are measured from the scene's current camera, so it has to be chosen before
    // the frame.
    m_scene->SetCurrentCamera("Eye");
    Frame(*depth, 0.1f);
    // The camera stands about 6 units from the box and 56 from the far cube.
    EXPECT_EQ(m_scene->FindMeshe("Box.UserModif")->material, depth->GetMaps()[1]);
    EXPECT_EQ(m_scene->FindMeshe("Far")->material, depth->GetMaps()[0]);
    int printed = 0;
    for (const RecordedCall& call : m_device.Calls())
        if (call.name == "Print") ++printed;
    // Frame clears the call log first, so these are the prints of this one frame.
    EXPECT_EQ(printed, 3);

    // An unknown effect is refused with a log line and the earlier value stays in force; it does
    // not throw.
    depth->SetParam("Effect", "3");
    EXPECT_TRUE(Logged("has no Effect 3"));
    EXPECT_EQ(depth->GetParam("Effect"), "0");
    // A MaxZ of 0 gives the first map rather than a division fault.
    depth->SetParam("MaxZ", "0");
    Frame(*depth, 0.2f);
    EXPECT_EQ(m_scene->FindMeshe("Far")->material, depth->GetMaps()[0]);
}

TEST_F(MeshModifiers, DepthEffectReadsItsImageListsLikeMaterialAnim) {
    // Spaces, tabs and commas all part two names, in the texture list and in the alpha list.
    for (const char* list : {"pic.png white.jpg", "pic.png\twhite.jpg", "pic.png,white.jpg", " pic.png ,  white.jpg "}) {
        auto depth = MakeAs<CDepthEffect>("DepthEffect", {{"Texture", list}, {"AlphaTexture", list}});
        EXPECT_EQ(depth->GetMaps().size(), 2u) << list;
    }
}

TEST_F(MeshModifiers, MeshHunzHooksTheMeshSetsTheShaderConstantsAndGivesEverythingBack) {
    ServeToonShader();
    CMeshe* box = m_scene->FindMeshe("Box.UserModif");
    CMaterial* own = box->material;
    {
        auto toon = MakeAs<CMeshHunz>("MeshHunz", {{"FullScene", "1"}, {"Texture", "pic.png"}});
        EXPECT_EQ(box->material, toon->GetMaterial());
        EXPECT_EQ(toon->GetMaterial()->name, "NoName");
        ASSERT_NE(box->preDraw, nullptr);
        m_device.ResetLog();
        // Drawn directly, without a modifier step, so the shader, the sampler states and the
        // constants can only come from the hook on the mesh.
        m_scene->DrawMeshe(box);
        EXPECT_EQ(m_device.GetState().vertexShader, toon->GetShader());
        EXPECT_FALSE(m_device.GetState().stages[0].filtering);
        EXPECT_EQ(m_device.GetState().stages[0].address[0], kAddressClamp);
        const std::vector<float>& constants = m_device.ShaderConstants();
        // Each constant register holds four floats, so c4 starts at 16, c9 at 36 and c10 at 40;
        // index 41 is thus the camera's y and 42 its z.
        ASSERT_GE(constants.size(), 15u * 4);
        // c9 = (0, 0.5, 1, -1); c10 the camera; c4 the camera made unit length.
        EXPECT_EQ(std::vector<float>(constants.begin() + 36, constants.begin() + 40), (std::vector<float>{0, 0.5f, 1, -1}));
        EXPECT_FLOAT_EQ(constants[41], 2.0f);
        EXPECT_FLOAT_EQ(constants[42], -6.0f);
        EXPECT_NEAR(constants[16] * constants[16] + constants[17] * constants[17] + constants[18] * constants[18], 1.0f, 1e-5f);
    }
    EXPECT_EQ(box->material, own);
    EXPECT_EQ(box->preDraw, nullptr) << "no hook may outlive the modifier";
    // A hook left behind would be called here, after its modifier is gone.
    m_scene->DrawMeshe(box);
}

TEST_F(MeshModifiers, MeshHunzWhoseShaderFailsLeavesTheSceneAsItWas) {
    CMeshe* box = m_scene->FindMeshe("Box.UserModif");
    CMaterial* own = box->material;
    Serve(CMeshHunz::kShaderFile, {0x01, 0x01, 0xFE, 0xFF, 0x63, 0x00, 0x00, 0x00});  // an instruction it cannot read
    // Created by hand, not with Make, whose owner would release the modifier while the exception
    // passes through. Here it outlives the failed Init, so the scene can be examined before any
    // cleanup.
    std::unique_ptr<CMDLModifier> toon(CModifierFactory::Get().Create(&m_device, m_scene.get(), "MeshHunz"));
    toon->SetParam("FullScene", "1");
    toon->SetParam("Texture", "pic.png");
    try {
        toon->Init();
        ADD_FAILURE() << "Init should stop";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to create shader ToonShade.vso"), std::string::npos) << error.what();
    }
    // Nothing is hooked or swapped, even before anyone releases the modifier.
    EXPECT_EQ(box->preDraw, nullptr);
    EXPECT_EQ(box->material, own);
    // Destroying a modifier that never finished Init must work too, and the mesh must still draw
    // afterwards.
    toon.reset();
    m_scene->DrawMeshe(box);
}
