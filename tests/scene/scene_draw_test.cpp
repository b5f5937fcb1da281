// Scene frames on the recording device: state blocks shared by flags, the draw order, the view test
// with its near and far planes, textures and materials, boxes and face count, the depth-only pass,
// the time blur's ghosts, the observer camera and the limits of the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/object_flags.h"
#include "scene/scene.h"
#include "scene_draw_fixture.h"
#include "support/image_builder.h"

using namespace mdl4;

namespace {

// Frames are drawn on a device that records its calls and the render state of its draws, and the
// tests compare those records with the scene. A draw is tied to its mesh by world translation
// alone, so the meshes of a scene stand at different places. Tests that read a frame's draws clear
// the log just before drawing it. The scene built here mixes two blended and two opaque meshes;
// the blended ones are listed nearest first, so file order differs from the order they must be
// drawn in.
Mdl4Chunk BlendScene() {
    Mdl4Chunk root = Root(10);
    root.Add(CubeMeshe("Glass.Alpha", {0, 0, 0}).Add(UserProperties("AlphaOp = Add")));
    root.Add(CubeMeshe("Smoke.Alpha", {0, 0, 20}).Add(UserProperties("AlphaOp = Modulate")));
    root.Add(CubeMeshe("Wall", {0, 0, 10}));
    root.Add(CubeMeshe("Grid.Wire.NoCull", {3, 0, 10}));
    return root;
}

}  // namespace

// Glass and Smoke carry the same flags and differ in AlphaOp, which takes no part in choosing the
// block. That is why Smoke is expected with Add although its own property says Modulate.
TEST_F(SceneDrawTest, MeshesShareTheStateBlockOfTheirFlagCombination) {
    auto scene = LoadViewed(BlendScene(), "blocks.kyrelmdl4");
    CMeshe* glass = scene->FindMeshe("Glass.Alpha");
    CMeshe* smoke = scene->FindMeshe("Smoke.Alpha");
    EXPECT_EQ(glass->stateBlock, smoke->stateBlock);
    EXPECT_NE(glass->stateBlock, scene->FindMeshe("Wall")->stateBlock);
    EXPECT_NE(scene->FindMeshe("Wall")->stateBlock, scene->FindMeshe("Grid.Wire.NoCull")->stateBlock);

    // A second scene with the same flag combinations shares the blocks; dropping it keeps them alive
    // for the first.
    {
        // The inner scope destroys this scene before the draw below, so the first scene then draws
        // with blocks whose other user is gone.
        auto other = LoadViewed(BlendScene(), "blocks2.kyrelmdl4");
        EXPECT_EQ(other->FindMeshe("Glass.Alpha")->stateBlock, glass->stateBlock);
    }
    m_device.ResetLog();
    scene->Draw(0);

    struct Expected {
        const char* meshe;
        bool blend;
        BlendFactor destination;
        bool zWrite;
        CullMode cull;
        FillMode fill;
        AlphaOp alphaOp;
    } cases[] = {
        // Both blended meshes carry the alpha stage of the first one recorded.
        {"Glass.Alpha", true, kBlendOne, false, kCullNone, kFillSolid, kAlphaOpAdd},
        {"Smoke.Alpha", true, kBlendOne, false, kCullNone, kFillSolid, kAlphaOpAdd},
        {"Wall", false, kBlendOne, true, kCullClockwise, kFillSolid, kAlphaOpDisable},
        {"Grid.Wire.NoCull", false, kBlendOne, true, kCullNone, kFillWireframe, kAlphaOpDisable},
    };
    for (const Expected& c : cases) {
        const RecordedDraw* draw = DrawOf(*scene, c.meshe);
        ASSERT_NE(draw, nullptr) << c.meshe;
        EXPECT_EQ(draw->state.alphaBlend, c.blend) << c.meshe;
        EXPECT_EQ(draw->state.destBlend, c.destination) << c.meshe;
        EXPECT_EQ(draw->state.zWrite, c.zWrite) << c.meshe;
        EXPECT_EQ(draw->state.cull, c.cull) << c.meshe;
        EXPECT_EQ(draw->state.fill, c.fill) << c.meshe;
        EXPECT_EQ(draw->state.stages[0].alphaOp, c.alphaOp) << c.meshe;
        EXPECT_TRUE(draw->state.zBuffer) << c.meshe;
    }
    // Blending does not leak past the blended meshes.
    EXPECT_FALSE(m_device.GetState().alphaBlend);
    // Blended meshes are drawn last with depth writes off. Left so, the opaque meshes of the next
    // frame would not enter the depth buffer.
    EXPECT_TRUE(m_device.GetState().zWrite);
}

TEST_F(SceneDrawTest, OpaqueMeshesFirstThenBlendedBackToFront) {
    auto scene = LoadViewed(BlendScene(), "order.kyrelmdl4");
    m_device.ResetLog();
    scene->Draw(0);
    // From z = -10, Smoke is 30 away and Glass 10, so Smoke goes first and Glass blends over it.
    // Wall and Grid keep their order in the list. Four cubes of 12 faces make the 48 below.
    EXPECT_EQ(DrawnMeshes(*scene), (std::vector<std::string>{"Wall", "Grid.Wire.NoCull", "Smoke.Alpha", "Glass.Alpha"}));
    EXPECT_EQ(scene->GetDrawnMesheCount(), 4);
    EXPECT_EQ(scene->GetDrawnFaceCount(), 48);

    // Seen from the far side the blended order turns round.
    Mdl4Chunk reversed = BlendScene();
    reversed.Add(Camera("Back", "", {0, 0, 40}, 1.3f, 0, "", {0, 0, 0}));
    auto back = LoadViewed(reversed, "order2.kyrelmdl4");
    // The scene holds two cameras, Eye and Back, so the one to use is named. From z = 40, Glass is
    // 40 away and Smoke 20, which swaps the two.
    back->SetCurrentCamera("Back");
    m_device.ResetLog();
    back->Draw(0);
    std::vector<std::string> drawn = DrawnMeshes(*back);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2], "Glass.Alpha");
    EXPECT_EQ(drawn[3], "Smoke.Alpha");
}

// The view test works on the boxes given with the meshes. The eye is at z = -10 and the near plane
// 1 ahead, at -9; Close spans 0.3 to 0.7 ahead and falls short of it. Around encloses the eye and
// crosses the plane, so it stays.
TEST_F(SceneDrawTest, ViewTestCullsBySidesAndByNearAndFarPlanes) {
    Mdl4Chunk root = Root(10);
    root.Add(Meshe("Front", "", "", {0, 0, 5}, {-1, -1, 4}, {1, 1, 6}));
    root.Add(Meshe("Behind", "", "", {0, 0, -30}, {-1, -1, -31}, {1, 1, -29}));
    root.Add(Meshe("Aside", "", "", {500, 0, 0}, {499, -1, -1}, {501, 1, 1}));
    // The projection keeps w = z + 1, so with near 1 and far 1000 the far plane lies about 2000 ahead.
    root.Add(Meshe("Beyond", "", "", {0, 0, 5000}, {-1, -1, 4999}, {1, 1, 5001}));
    // Between the eye and the near plane.
    root.Add(Meshe("Close", "", "", {0, 0, -9.5f}, {-0.2f, -0.2f, -9.7f}, {0.2f, 0.2f, -9.3f}));
    root.Add(Meshe("Around", "", "", {0, 0, -10}, {-3, -3, -13}, {3, 3, -7}));
    // Spans the side plane: partly in view.
    root.Add(Meshe("Edge", "", "", {10, 0, 0}, {0, -1, -1}, {20, 1, 1}));
    auto scene = LoadViewed(root, "cull.kyrelmdl4");

    struct Case {
        bool nearTest, farTest;
        std::vector<std::string> drawn;
    } cases[] = {
        {true, true, {"Front", "Around", "Edge"}},
        {false, true, {"Front", "Close", "Around", "Edge"}},
        {true, false, {"Front", "Beyond", "Around", "Edge"}},
    };
    // Behind is left out even with the near test off, so the side planes must reject it. Close is
    // drawn in the second row and gone in the third, so kFlagDrawn has to be renewed by each Draw.
    for (const Case& c : cases) {
        scene->nearPlaneTest = c.nearTest;
        scene->farPlaneTest = c.farTest;
        scene->Draw(0);
        std::vector<std::string> drawn;
        for (const CMeshe* meshe : scene->meshes)
            if (meshe->HasFlags(kFlagDrawn)) drawn.push_back(meshe->GetName());
        EXPECT_EQ(drawn, c.drawn) << "near " << c.nearTest << " far " << c.farTest;
    }
}

// A drawn mesh gets a white box, and one that is hidden or out of view a red one. The expected
// colours follow the list: Shown, Box.Hide, Away.
TEST_F(SceneDrawTest, BoxesAndFaceCount) {
    Mdl4Chunk root = Root(10);
    root.Add(CubeMeshe("Shown", {0, 0, 0}));
    root.Add(CubeMeshe("Box.Hide", {3, 0, 0}));
    root.Add(CubeMeshe("Away", {0, 0, -40}));
    auto scene = LoadViewed(root, "boxes.kyrelmdl4");
    scene->showBoxes = true;
    scene->showFaceCount = true;
    m_device.ResetLog();
    scene->Draw(0);

    std::vector<uint32_t> colors;
    for (const RecordedDraw& draw : m_device.Draws()) {
        if (draw.type != kLineList) continue;
        // A box has 12 edges of two points each, hence 24 vertices.
        ASSERT_EQ(draw.vertices.size(), 24u);
        colors.push_back(draw.vertices[0].diffuse & 0xFFFFFF);
        EXPECT_EQ(draw.state.stages[0].texture, nullptr);
    }
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xFFFFFF, 0xFF0000, 0xFF0000}));
    EXPECT_EQ(DrawnMeshes(*scene), std::vector<std::string>{"Shown"});

    bool printed = false;
    // The text gives the faces drawn over the faces in the scene: 12 of 3 * 12 = 36, as the hidden
    // and the unseen cube count in the total alone.
    for (const RecordedCall& call : m_device.Calls())
        if (call.name == "Print") {
            printed = true;
            EXPECT_EQ(call.text, "12/36");
            EXPECT_EQ(call.args, (std::vector<double>{200, 10}));
        }
    // The checks on the text sit inside the loop, so without this flag a frame that prints nothing
    // would pass.
    EXPECT_TRUE(printed);
}

TEST_F(SceneDrawTest, TexturesAndMaterialPerMesh) {
    Serve("wall.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 200)));
    Serve("sky.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 90)));
    Mdl4Chunk root = Root(10);
    // The diffuse picture is found although the material names it with a folder and capitals: the
    // folder is dropped and the name lowered to wall.jpg.
    root.Add(Material("Chrome", {{"diffuse", "C:\\maps\\WALL.jpg"}, {"reflection", "sky.jpg"}}, 0, {0.5f, 0.25f, 1},
                      {0, 0, 1}, {1, 1, 1}, false, false, 2, 8));
    root.Add(CubeMeshe("Shiny.EnvMap", {0, 0, 0}, "Chrome").Add(Normals(std::vector<Float3>(8, {0, 0, -1}))));
    root.Add(CubeMeshe("Bare", {3, 0, 0}));
    root.Add(Light("DynaLamp", "", false, {0, 5, -5}));
    auto scene = LoadViewed(root, "textures.kyrelmdl4");
    scene->Prepare();
    CMaterial* chrome = scene->FindMaterial("Chrome");
    ASSERT_EQ(chrome->textures.size(), 2u);
    EXPECT_EQ(chrome->textures[0]->GetName(), "wall.jpg");
    m_device.ResetLog();
    scene->Draw(0);

    const RecordedDraw* shiny = DrawOf(*scene, "Shiny.EnvMap");
    const RecordedDraw* bare = DrawOf(*scene, "Bare");
    ASSERT_TRUE(shiny && bare);
    EXPECT_EQ(shiny->state.stages[0].texture, chrome->textures[0]);
    EXPECT_EQ(shiny->state.stages[1].texture, chrome->textures[1]);
    EXPECT_EQ(shiny->state.stages[1].colorOp, kColorOpAdd);
    EXPECT_EQ(shiny->state.srcBlend, kBlendSrcColor);
    EXPECT_TRUE(shiny->state.lighting);
    EXPECT_FLOAT_EQ(shiny->state.material.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(shiny->state.material.ambient[3], 1.0f);
    EXPECT_FLOAT_EQ(shiny->state.material.specularPower, 8.0f);
    // Bare follows Shiny in the list and has neither material nor textures, so a texture, stage
    // setting or colour left behind by Shiny would show up here.
    EXPECT_EQ(bare->state.stages[0].texture, nullptr);
    EXPECT_EQ(bare->state.stages[1].texture, nullptr);
    EXPECT_EQ(bare->state.stages[1].colorOp, kColorOpModulate) << "the second stage is put back after an EnvMap mesh";
    EXPECT_FLOAT_EQ(bare->state.material.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(bare->state.material.diffuse[1], 0.0f);
    // The frame ends with its device lights off.
    EXPECT_FALSE(m_device.GetState().lighting);
    EXPECT_FALSE(m_device.GetState().lights[0].enabled);
}

TEST_F(SceneDrawTest, DepthOnlyPassAndTimeBlurGhosts) {
    auto scene = LoadViewed(BlendScene(), "depth.kyrelmdl4");
    scene->Draw(0);
    m_device.ResetLog();
    scene->DrawDepthOnly();
    std::vector<std::string> order = DrawnMeshes(*scene);
    std::vector<std::string> expected;
    // The expected order is the list reversed with the blended meshes included, unlike a normal
    // frame, which splits them off and sorts them by distance.
    for (auto it = scene->meshes.rbegin(); it != scene->meshes.rend(); ++it) expected.push_back((*it)->GetName());
    EXPECT_EQ(order, expected);
    for (const RecordedDraw& draw : m_device.Draws()) {
        EXPECT_FALSE(draw.state.colorWrite[0] || draw.state.colorWrite[1] || draw.state.colorWrite[2] ||
                     draw.state.colorWrite[3]);
        EXPECT_TRUE(draw.state.zWrite);
        EXPECT_FALSE(draw.state.lighting);
        EXPECT_EQ(draw.state.stages[0].texture, nullptr);
    }
    // Colour writes must be back on after the pass, or the next frame would leave no visible
    // trace.
    EXPECT_TRUE(m_device.GetState().colorWrite[0]);

    scene->SetDrawPass(ScenePass::TimeBlur);
    scene->SetBlur(1.0f, 3);
    m_device.ResetLog();
    scene->Draw(0);
    std::vector<uint32_t> factors;
    // The blend-factor stage marks a ghost, the colour test leaves out draws that write depth
    // alone, and the translation picks Wall from the other meshes.
    for (const RecordedDraw& draw : m_device.Draws())
        if (draw.type == kTriangleList && draw.state.colorWrite[0] && draw.state.stages[0].alphaOp == kAlphaOpBlendFactorAlpha &&
            GetTranslation(draw.state.world) == ToVector3(scene->FindMeshe("Wall")->currentPosition))
            factors.push_back(draw.state.textureFactor);
    // The top byte of the factor is the opacity and falls in equal steps over the three copies:
    // 255, 170 and 85, which are 3/3, 2/3 and 1/3 of 255.
    EXPECT_EQ(factors, (std::vector<uint32_t>{0xFF000000u, 0xAA000000u, 0x55000000u}));
    EXPECT_EQ(m_device.CountCalls("Clear"), 4);
    EXPECT_FALSE(m_device.GetState().alphaBlend);
}

TEST_F(SceneDrawTest, ObserverCameraWatchesTheCurrentOne) {
    Mdl4Chunk root = Root(10);
    root.Add(CubeMeshe("Cube", {0, 0, 0}));
    root.Add(Camera("Watcher", "", {50, 0, 0}, 1.3f, 0, "", {0, 0, 0}));
    auto scene = LoadViewed(root, "observer.kyrelmdl4");
    scene->SetCurrentCamera("Eye");
    scene->observerCamera = scene->GetCamera("Watcher");
    m_device.ResetLog();
    scene->Draw(0);
    // The sight line has two vertices, which tells it from a box with its 24. It starts in green
    // at the watched eye, and its points are already in scene space, so its world matrix must
    // carry no translation.
    const RecordedDraw* line = nullptr;
    for (const RecordedDraw& draw : m_device.Draws())
        if (draw.type == kLineList && draw.vertices.size() == 2) line = &draw;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->vertices[0].diffuse, 0x00FF00u);
    EXPECT_FLOAT_EQ(line->vertices[0].z, -10.0f);
    EXPECT_EQ(line->vertices[1].diffuse, 0xFFFFFFu);
    EXPECT_EQ(GetTranslation(line->state.world), Vector3{});
    EXPECT_FLOAT_EQ(m_device.GetCameraPosition()[0], 50.0f);
    EXPECT_EQ(m_device.GetCameraPosition()[3], 0.0f) << "positions are handed over as four floats";
    // The mesh was tested against the watched camera, and is drawn through the watcher's.
    EXPECT_EQ(DrawnMeshes(*scene), std::vector<std::string>{"Cube"});
}

TEST_F(SceneDrawTest, MoreDynamicLightsThanTheDeviceTakesAndMissingTextures) {
    Mdl4Chunk root = Root(10);
    root.Add(CubeMeshe("Cube", {0, 0, 0}));
    for (int light = 0; light < kLightCount + 3; ++light)
        root.Add(Light("Dyna" + std::to_string(light), "", false, {float(light), 5, 0}));
    auto scene = LoadViewed(root, "lights.kyrelmdl4");
    scene->Draw(0);
    scene->Draw(1);
    // Two frames were drawn but the warning is expected once, so it must not be repeated with each
    // frame.
    EXPECT_EQ(CountLogged("Warning : Scene [lights.kyrelmdl4] has 11 dynamic lights, the device takes 8; the others "
                          "are left out."),
              1);
    int setLights = 0;
    for (const RecordedCall& call : m_device.Calls())
        if (call.name == "SetLight") {
            ++setLights;
            EXPECT_LT(call.args.at(0), kLightCount);
        }
    // Two frames set 8 lights each, which makes 16 calls: the three surplus lights are not sent to
    // the device.
    EXPECT_EQ(setLights, 2 * kLightCount);
    for (int light = 0; light < kLightCount; ++light) EXPECT_FALSE(m_device.GetState().lights[light].enabled);

    // A material whose picture is missing stops the show with the picture's message, and leaks nothing.
    int textures = m_device.GetTextureCount();
    Mdl4Chunk broken = Root(10);
    broken.Add(Material("Paint", {{"diffuse", "absent.jpg"}}));
    broken.Add(CubeMeshe("Cube", {0, 0, 0}, "Paint"));
    {
        auto painted = LoadViewed(broken, "broken.kyrelmdl4");
        try {
            painted->Prepare();
            FAIL() << "a missing texture must stop the show";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("Cannot open file [absent.jpg]"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(m_device.GetTextureCount(), textures);
}
