// Scenes animated frame by frame: scene time to frame, the hierarchy, camera and dynamic lights,
// morphing, skinning, normals, levels of detail, and poses that depend on the frame alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/math/quaternion.h"
#include "render/device_objects.h"
#include "scene/object_flags.h"
#include "scene/scene.h"
#include "scene_fixture.h"

using namespace mdl4;

namespace {

// Small scenes are built chunk by chunk, loaded through the fixture and moved with Animate, then
// read back from two sides: the scene's own objects and what the recording device was given.
// Expected values are worked out by hand from keys and load positions. Computed positions are
// compared within a small tolerance, while a pose reached twice must match exactly. The constant
// below is the sine and cosine of 45 degrees, so a quaternion with it in z and w turns by 90
// degrees.
const float kHalfTurn = std::sqrt(0.5f);

Mdl4Key Rotation(uint32_t frame, const Quaternion& q) { return {frame, {q.x, q.y, q.z, q.w, 0, 0}}; }

Vector3 PositionOf(const RenderVertex& vertex) { return {vertex.x, vertex.y, vertex.z}; }
Vector3 NormalOf(const RenderVertex& vertex) { return {vertex.nx, vertex.ny, vertex.nz}; }

// The checks are non-fatal, so a wrong x still lets y and z be reported. NaN fails them too, which
// the test of degenerate faces relies on.
void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
}

// The vertices the device holds for a mesh.
const RenderVertex* Uploaded(const CMeshe* meshe) {
    return static_cast<const RenderVertex*>(meshe->GetVertexBuffer()->Lock());
}

}  // namespace

// Time wraps at the scene length: 250 in a scene of 100 frames leaves 50, and exactly 100 starts
// again at 0. A scene of zero frames has no length to wrap by and answers 0.
TEST_F(SceneTest, TimeBecomesAFrameOfTheScene) {
    auto scene = Load(Root(100).Add(Dummy("Ball")).Add(TrackSet("Ball").Add(Keys(mdl4id::kPositionKeys, {{0, {0, 0, 0}}, {100, {100, 0, 0}}}))));
    auto empty = Load(Root(0).Add(Dummy("Ball")), "empty.kyrelmdl4");
    struct Step {
        CScene* scene;
        float time;
        float frame;
    } steps[] = {
        {scene.get(), 250, 50},      {scene.get(), kSameFrameAsLastTime, 50},
        {scene.get(), 30.5f, 30.5f}, {scene.get(), kSameFrameAsLastTime, 30.5f},
        {scene.get(), 100, 0},       {scene.get(), kSameFrameAsLastTime, 0},
        {empty.get(), 17, 0},        {empty.get(), kSameFrameAsLastTime, 0},
    };
    // The rows must run in this order, because a kSameFrameAsLastTime row repeats the answer of
    // the row before it. The value 30.5 shows that fractions are kept.
    for (const Step& step : steps) {
        EXPECT_EQ(step.scene->ResolveFrame(step.time), step.frame) << step.time;
        EXPECT_EQ(step.scene->GetLastFrame(), step.frame) << step.time;
    }
    // A script reaches it too: a scene player with ForceFrame -2 keeps showing the frame it showed last.
    EXPECT_EQ(kSameFrameAsLastTime, -2.0f);

    // The objects follow the frame, not the time.
    C3DObjectAnim* ball = scene->FindObject("Ball");
    scene->Animate(250);
    Vector3 wrapped = GetTranslation(ball->world);
    scene->Animate(50);
    EXPECT_EQ(GetTranslation(ball->world), wrapped);
    EXPECT_NEAR(wrapped.x, 50, 1e-4);
}

// A child's world matrix needs its parent's finished one, so file order must not decide the
// result. If the hand were settled first, it would be carried by an arm that has not moved yet.
TEST_F(SceneTest, ThreeLevelsCombineFromTheRootDown) {
    // Children first in the file, so the update meets them before their parents.
    Mdl4Chunk root = Root(10);
    // The hand's place of 9, 9, 9 must not show in the result: its position key replaces it with 5
    // along y, measured from the arm. The body's 1 gives way to its key's 10 likewise.
    root.Add(Dummy("Hand", "Arm", {9, 9, 9}));
    root.Add(Dummy("Arm", "Body", {2, 0, 0}));
    root.Add(Dummy("Body", "", {1, 0, 0}));
    root.Add(TrackSet("Body").Add(Keys(mdl4id::kPositionKeys, {{0, {10, 0, 0}}})));
    // A quarter turn about z: the arm's y axis points along the body's x axis.
    root.Add(TrackSet("Arm").Add(Keys(mdl4id::kRotationKeys, {Rotation(0, {0, 0, kHalfTurn, kHalfTurn})})));
    root.Add(TrackSet("Hand").Add(Keys(mdl4id::kPositionKeys, {{0, {0, 5, 0}}})));
    auto scene = Load(root);
    scene->Animate(3);
    C3DObjectAnim* hand = scene->FindObject("Hand");
    C3DObjectAnim* arm = scene->FindObject("Arm");
    // Arm: 2 less the body's 1 at load, turned, then carried by the body's 10.
    ExpectNear(GetTranslation(arm->world), {11, 0, 0}, "arm");
    ExpectNear(GetTranslation(hand->world), {16, 0, 0}, "hand: 5 along the arm's y, the arm's 1, the body's 10");
    ExpectNear(ToVector3(hand->currentPosition), {16, 0, 0}, "current position of the hand");
    ExpectNear(TransformDirection(hand->world, {1, 0, 0}), {0, -1, 0}, "the arm's turn reaches the hand");

    // A second frame starts again from the tracks: nothing accumulates.
    scene->Animate(4);
    ExpectNear(GetTranslation(hand->world), {16, 0, 0}, "hand, next frame");
}

TEST_F(SceneTest, CameraFollowsItsTracksWithTheOffsets) {
    Mdl4Chunk root = Root(100);
    root.Add(Camera("Animated", "", {0, 0, -5}, 1.3f, 0.25f, "", {0, 0, 9}));
    root.Add(Camera("Still", "", {0, 0, -7}, 2.6f, 0.5f, "", {0, 3, 0}));
    root.Add(TrackSet("Animated")
                 .Add(Keys(mdl4id::kPositionKeys, {{0, {1, 2, 3}}}))
                 .Add(Keys(mdl4id::kFovKeys, {{0, {0.65f}}})));
    auto scene = Load(root);
    scene->cameraOffset = {10, 0, 0};
    scene->targetOffset = {0, 1, 0};
    scene->fovOffset = 0.125f;
    // Neither camera has a roll track, so this large offset must not show: the expected rolls are
    // the file's 0.25 and 0.5.
    scene->rollOffset = 7.0f;

    struct Case {
        const char* camera;
        Vector3 position, target;
        float fov, roll;
    } cases[] = {
        // Offsets apply to animated values only, and to the target always.
        {"Animated", {11, 2, 3}, {0, 1, 9}, 0.5f + 0.125f, 0.25f},
        {"Still", {0, 0, -7}, {0, 4, 0}, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        scene->SetCurrentCamera(c.camera);
        scene->Animate(5);
        ExpectNear(Vector3::FromArray(m_device.GetCameraPosition()), c.position, c.camera);
        ExpectNear(Vector3::FromArray(m_device.GetCameraTarget()), c.target, c.camera);
        EXPECT_FLOAT_EQ(m_device.GetFov(), c.fov) << c.camera;
        EXPECT_FLOAT_EQ(m_device.GetRoll(), c.roll) << c.camera;
    }

    // A negative time leaves the camera where it is.
    float placed[4] = {4, 4, 4, 0};
    // Neither camera stands at 4, 4, 4, so a camera placed by Animate would be noticed.
    // kSameFrameAsLastTime is -2 and so counts as a negative time here too.
    m_device.SetCameraPosition(placed);
    scene->Animate(-1);
    EXPECT_EQ(Vector3::FromArray(m_device.GetCameraPosition()), Vector3(4, 4, 4));
    scene->Animate(kSameFrameAsLastTime);
    EXPECT_EQ(Vector3::FromArray(m_device.GetCameraPosition()), Vector3(4, 4, 4));

    // No camera: the device is not asked.
    auto bare = Load(Root(10).Add(Dummy("Thing")), "bare.kyrelmdl4");
    m_device.ResetLog();
    bare->Animate(1);
    EXPECT_EQ(m_device.CountCalls("ApplyCamera"), 0);
}

// A light becomes a device light when its name starts with Dyna or dyna, and takes the next free
// slot. DynaMoving gets slot 0, dynaStill gets 1, and slot 2 stays off. Where a light has keys,
// they replace the file's values.
TEST_F(SceneTest, DynamicLightsBecomeDeviceLights) {
    Mdl4Chunk root = Root(100);
    root.Add(Light("DynaMoving", "", true, {0, 0, 0}, {0, 0, 0}, 0.1f, 0.2f, {1, 0, 0}));
    root.Add(Light("Lamp", "", false, {5, 5, 5}));
    root.Add(Light("dynaStill", "", false, {7, 8, 9}, {}, 0, 0, {0, 0, 1}));
    root.Add(TrackSet("DynaMoving")
                 .Add(Keys(mdl4id::kPositionKeys, {{0, {1, 2, 3}}}))
                 .Add(Keys(mdl4id::kColorKeys, {{0, {0, 1, 0}}})));
    root.Add(TrackSet("DynaMoving.target").Add(Keys(mdl4id::kPositionKeys, {{0, {0, -1, 0}}})));
    auto scene = Load(root);
    scene->Animate(10);

    const DeviceState& state = m_device.GetState();
    EXPECT_TRUE(state.lighting);
    ASSERT_TRUE(state.lights[0].enabled);
    ExpectNear(Vector3::FromArray(state.lights[0].light.position), {1, 2, 3}, "moving light");
    ExpectNear(Vector3::FromArray(state.lights[0].light.target), {0, -1, 0}, "moving light's target");
    ExpectNear(Vector3::FromArray(state.lights[0].light.color), {0, 1, 0}, "moving light's colour");
    EXPECT_TRUE(state.lights[0].light.spot);
    ASSERT_TRUE(state.lights[1].enabled) << "numbered in list order, the plain lamp skipped";
    ExpectNear(Vector3::FromArray(state.lights[1].light.position), {7, 8, 9}, "still light");
    EXPECT_FALSE(state.lights[2].enabled);

    auto dark = Load(Root(10).Add(Light("Lamp")), "dark.kyrelmdl4");
    // Lighting is switched on by hand first, so the false below must come from Animate and not
    // from an earlier state.
    m_device.EnableLighting(true);
    dark->Animate(1);
    EXPECT_FALSE(m_device.GetState().lighting) << "no dynamic light, no lighting";
}

// The blend is (frame - start) / (end - start - 1), held between 0 and 1, so it is complete one
// frame before the destination's number. Blob at 4.5 gives 4.5 / 9 = 0.5 and is done at 9; Pulse
// at 14.5 gives (14.5 - 10) / 9 = 0.5.
TEST_F(SceneTest, MorphBlendsAcrossItsSpan) {
    Mdl4Chunk root = Root(100);
    root.Add(CubeMeshe("Blob.MorphSrc.f0"));
    root.Add(Meshe("Blob.MorphDest.f10.c0").Add(Positions(CubePositions(3))).Add(Faces(CubeFaces())));
    // A source that starts late blends across its own span too.
    root.Add(CubeMeshe("Pulse.MorphSrc.f10"));
    root.Add(Meshe("Pulse.MorphDest.f20.c0").Add(Positions(CubePositions(3))).Add(Faces(CubeFaces())));
    auto scene = Load(root);
    CMeshe* blob = scene->FindMeshe("Blob.MorphSrc.f0");
    CMeshe* pulse = scene->FindMeshe("Pulse.MorphSrc.f10");

    struct Case {
        CMeshe* meshe;
        float before;  // a frame played first (-1: none)
        float frame;
        float blend;
    } cases[] = {
        {blob, -1, 0, 0},     {blob, -1, 4.5f, 0.5f}, {blob, 8, 9, 1},       {blob, 8, 9.5f, 1},
        {blob, 4.5f, 50, 1},  {blob, 50, 2.25f, 0.25f}, {blob, 50, 0, 0},
        {pulse, -1, 14.5f, 0.5f}, {pulse, 14.5f, 5, 0}, {pulse, -1, 30, 1},
    };
    for (const Case& c : cases) {
        // The rows share one scene, so the earlier frame is a real starting point. The jump from
        // 50 to 2.25 shows that a completed morph can be taken back.
        if (c.before >= 0) scene->Animate(c.before);
        scene->Animate(c.frame);
        float corner = 1 + 2 * c.blend;
        std::string what = c.meshe->GetName() + " at " + std::to_string(c.frame);
        ExpectNear(PositionOf(c.meshe->sourceVertices[7]), {corner, corner, corner}, what);
        ExpectNear(PositionOf(Uploaded(c.meshe)[7]), {corner, corner, corner}, what + ", uploaded");
    }
}

// A bone applies its own matrix to the scene-space vertex, then its keyed turn and move, and the
// results are summed by weight. For vertex 0, Spin's matrix lifts z from -1 to 0, the half turn
// gives (-9, 1, 0) and the move (-9, 5, 0). Half of that plus half of Slide's (11, -1, -1) is (1,
// 2, -0.5).
TEST_F(SceneTest, VertexSkinnedByTwoBonesEndsAtTheAverage) {
    Mdl4Chunk skin = CubeMeshe("Skin", {10, 0, 0});
    skin.Add(Bone("Slide", "", Identity()));
    skin.Add(Keys(mdl4id::kBonePositionKeys, {{0, {2, 0, 0}}}));
    skin.Add(Bone("Spin", "", Translation(0, 0, 1)));
    // Half a turn about z, then up by 4.
    skin.Add(Keys(mdl4id::kBoneRotationKeys, {Rotation(0, {0, 0, 1, 0})}));
    skin.Add(Keys(mdl4id::kBonePositionKeys, {{0, {0, 4, 0}}}));
    skin.Add(SkinWeights({{"Slide", {{0, 0.5f}, {1, 1.0f}}}, {"Spin", {{0, 0.5f}}}}));
    auto scene = Load(Root(10).Add(skin));
    CMeshe* meshe = scene->FindMeshe("Skin");
    // The mesh starts with a world matrix other than identity, so the last check proves that
    // Animate resets it. Left in place, it would move the skinned vertices a second time.
    meshe->world = Translation(1, 1, 1);
    scene->Animate(1);

    // Vertex 0 sits at (9, -1, -1) in scene space: (11, -1, -1) on one bone, (-9, 5, 0) on the other.
    ExpectNear(PositionOf(meshe->sourceVertices[0]), {1, 2, -0.5f}, "shared vertex");
    ExpectNear(PositionOf(meshe->sourceVertices[1]), {13, -1, -1}, "vertex of one bone");
    ExpectNear(PositionOf(meshe->sourceVertices[2]), {0, 0, 0}, "vertex of no bone");
    ExpectNear(PositionOf(Uploaded(meshe)[0]), {1, 2, -0.5f}, "uploaded");
    EXPECT_EQ(meshe->world, Identity()) << "the bones carry the vertices into scene space";
}

// Points in a line and repeated points have a cross product of zero, and dividing by that length
// would give NaN. Such faces must add nothing: vertex 0 lies on the true face and on the line, yet
// keeps a unit normal.
TEST_F(SceneTest, NormalsOfDegenerateFacesStayFinite) {
    Mdl4Chunk sheet = Meshe("Sheet.Normals");
    sheet.Add(Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {5, 5, 5}}));
    // These lengths are far from 1, so a normal kept from the file instead of being computed from
    // the faces would fail the checks.
    sheet.Add(Normals({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
    // One true face, one of three points in a line, one of a single point.
    sheet.Add(Faces({{0, 1, 2}, {0, 1, 3}, {4, 4, 4}}));
    auto scene = Load(Root(1).Add(sheet));
    CMeshe* meshe = scene->FindMeshe("Sheet.Normals");
    scene->Animate(0);
    ExpectNear(NormalOf(meshe->sourceVertices[0]), {0, 0, -1}, "vertex of the true face");
    ExpectNear(NormalOf(meshe->sourceVertices[2]), {0, 0, -1}, "vertex of the true face");
    ExpectNear(NormalOf(meshe->sourceVertices[3]), {0, 0, 0}, "vertex of the line only");
    ExpectNear(NormalOf(meshe->sourceVertices[4]), {0, 0, 0}, "vertex of the point only");
    ExpectNear(NormalOf(Uploaded(meshe)[0]), {0, 0, -1}, "uploaded");
}

// The shown level is the nearest one whose number is not below the whole part of the distance, and
// the last one serves beyond the end. So 10.9 still shows d10, 30 shows d50 although d90 comes
// before it in the file, and 200 stays at d90.
TEST_F(SceneTest, LevelOfDetailFollowsCameraDistance) {
    Mdl4Chunk root = Root(1);
    root.Add(CubeMeshe("Tree.RootLod.d10"));
    root.Add(CubeMeshe("Tree.Lod.d90"));
    root.Add(CubeMeshe("Tree.Lod.d50"));
    auto scene = Load(root);
    struct Case {
        float distance;
        const char* shown;
    } cases[] = {
        {5, "Tree.RootLod.d10"}, {10.9f, "Tree.RootLod.d10"}, {30, "Tree.Lod.d50"}, {50, "Tree.Lod.d50"},
        {70, "Tree.Lod.d90"},    {200, "Tree.Lod.d90"},
    };
    for (const Case& c : cases) {
        float camera[4] = {0, 0, c.distance, 0};
        // The scene has no camera of its own, so the position set here survives Animate and serves
        // for the distance. The tree stands at the origin, which makes z the distance itself.
        m_device.SetCameraPosition(camera);
        scene->Animate(0);
        for (const CMeshe* level : scene->FindMeshe("Tree.RootLod.d10")->lodLevels)
            EXPECT_EQ(level->HasFlags(kFlagHide), level->GetName() != c.shown) << level->GetName() << " at " << c.distance;
    }
}

// From 1000 away the root gives way to d50, so the root's track must be followed even while the
// root is hidden. The d50 level has no track and takes its x of 50 from the root.
TEST_F(SceneTest, LevelsOfAMovingRootMoveWithIt) {
    Mdl4Chunk root = Root(100);
    root.Add(CubeMeshe("Tree.RootLod.d10"));
    root.Add(CubeMeshe("Tree.Lod.d50"));
    root.Add(TrackSet("Tree.RootLod.d10").Add(Keys(mdl4id::kPositionKeys, {{0, {0, 0, 0}}, {100, {100, 0, 0}}})));
    auto scene = Load(root);
    float camera[4] = {0, 0, -1000, 0};
    m_device.SetCameraPosition(camera);
    scene->Animate(50);
    for (const CMeshe* level : scene->FindMeshe("Tree.RootLod.d10")->lodLevels)
        EXPECT_NEAR(GetTranslation(level->world).x, 50, 1e-3) << level->GetName();
}

// One scene goes to frame 80 and back to 20, the other straight to 20. The comparison has no
// tolerance, so state left over from frame 80, even a rounding error, would fail it.
TEST_F(SceneTest, PoseDependsOnTheFrameAlone) {
    auto build = [] {
        Mdl4Chunk root = Root(120);
        root.Add(Dummy("Body"));
        root.Add(Dummy("Arm", "Body", {1, 0, 0}));
        root.Add(CubeMeshe("Blob.MorphSrc.f0.Normals"));
        std::vector<Float3> bent = CubePositions(1);
        // Corner 7 moves alone and unevenly, so the faces around it tilt and their normals have to
        // follow the morph.
        bent[7] = {3, 5, 2};
        root.Add(Meshe("Blob.MorphDest.f100.c0").Add(Positions(bent)).Add(Faces(CubeFaces())));
        Mdl4Chunk skin = CubeMeshe("Skin");
        skin.Add(Bone("Root", "", Identity()));
        skin.Add(Keys(mdl4id::kBoneRotationKeys, {Rotation(0, {}), Rotation(120, {0, kHalfTurn, 0, kHalfTurn})}));
        skin.Add(Keys(mdl4id::kBonePositionKeys, {{0, {0, 0, 0}}, {60, {0, 3, 0}}, {120, {1, 0, 0}}}));
        skin.Add(SkinWeights({{"Root", {{0, 1.0f}, {7, 1.0f}}}}));
        root.Add(skin);
        // Frame 20 falls halfway between the keys at 0 and 40, so the compared pose is an
        // interpolated one.
        root.Add(TrackSet("Body").Add(Keys(mdl4id::kPositionKeys, {{0, {0, 0, 0}}, {40, {4, 1, 0}}, {80, {-2, 3, 1}}, {120, {0, 0, 0}}})));
        root.Add(TrackSet("Arm")
                     .Add(Keys(mdl4id::kRotationKeys, {Rotation(0, {}), Rotation(120, {0, 0, 1, 0})}))
                     .Add(Keys(mdl4id::kScaleKeys, {{0, {1, 1, 1}}, {120, {2, 3, 4}}})));
        return root;
    };
    auto played = Load(build(), "played.kyrelmdl4");
    auto direct = Load(build(), "direct.kyrelmdl4");
    played->Animate(80);
    // This must be a copy, because the next Animate rewrites sourceVertices.
    std::vector<RenderVertex> at80 = played->FindMeshe("Blob.MorphSrc.f0.Normals")->sourceVertices;
    played->Animate(20);
    direct->Animate(20);

    // Without this check the test could pass on a mesh that does not morph. Corner 7 has an x of 1
    // + 2 * 80 / 99, about 2.62, at frame 80 and about 1.40 at frame 20.
    EXPECT_NE(PositionOf(at80[7]).x, PositionOf(played->FindMeshe("Blob.MorphSrc.f0.Normals")->sourceVertices[7]).x)
        << "the two frames show different shapes";
    for (const char* name : {"Body", "Arm", "Blob.MorphSrc.f0.Normals", "Skin"}) {
        const C3DObjectAnim* a = played->FindObject(name);
        const C3DObjectAnim* b = direct->FindObject(name);
        EXPECT_EQ(a->world, b->world) << name;
        // Body and Arm are dummies without vertices, so their comparison ends at the world matrix.
        // The second cast needs no test, since both scenes come from the same build and the name
        // is the same.
        const auto* meshA = dynamic_cast<const CMeshe*>(a);
        if (!meshA) continue;
        const auto* meshB = static_cast<const CMeshe*>(b);
        ASSERT_EQ(meshA->sourceVertices.size(), meshB->sourceVertices.size());
        for (size_t v = 0; v < meshA->sourceVertices.size(); ++v) {
            EXPECT_EQ(PositionOf(meshA->sourceVertices[v]), PositionOf(meshB->sourceVertices[v])) << name << " vertex " << v;
            EXPECT_EQ(NormalOf(meshA->sourceVertices[v]), NormalOf(meshB->sourceVertices[v])) << name << " normal " << v;
        }
    }
}
