// Scenes drawn by the OpenGL module (headless EGL) through the scene player: blending over opaque meshes,
// halos fading behind a moving occluder, and frames that depend only on their time.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "layers/mdl_player.h"
#include "platform/d3d8_device.h"
#include "scene/scene.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class ScenePixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteBytes("pictures_red.jpg", SolidJpeg(255, 0, 0));
        WriteBytes("pictures_green.jpg", SolidJpeg(0, 255, 0));
        WriteBytes("pictures_halo.jpg", SolidJpeg(255, 255, 255));
        const std::vector<uint32_t> white(8, 0xFFFFFFFF);
        const Mdl4Chunk camera = Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0});

        // A red opaque cube at the middle and, two units nearer the eye and to the right, a green glass
        // one: the glass adds its colour over whatever lies behind it.
        Mdl4Chunk blended = Root(100);
        blended.Add(Material("Red", {{"diffuse", "pictures_red.jpg"}}));
        blended.Add(Material("Green", {{"diffuse", "pictures_green.jpg"}}, 128));
        blended.Add(CubeMeshe("Wall", {0, 0, 0}, "Red").Add(Colors(white)));
        blended.Add(CubeMeshe("Glass.Alpha", {1.2f, 0, -2}, "Green").Add(Colors(white)));
        blended.Add(camera);
        WriteBytes("pictures_blended.kyrelmdl4", BuildMdl4(blended));

        // A cube sliding from the left over the lamp's line of sight and on to the right, under a dynamic light.
        Mdl4Chunk moving = Root(100);
        moving.Add(Material("Red", {{"diffuse", "pictures_red.jpg"}}));
        // Corner normals pointing out of the cube, so that the light reaches its faces.
        std::vector<Float3> normals;
        for (const Float3& p : CubePositions()) normals.push_back({p[0] * 0.57735f, p[1] * 0.57735f, p[2] * 0.57735f});
        moving.Add(CubeMeshe("Slider", {-6, 0, 0}, "Red").Add(Colors(white)).Add(Normals(normals)));
        moving.Add(TrackSet("Slider").Add(Keys(mdl4id::kPositionKeys, {{0, {-6, 0, 0}}, {50, {0, 0, 0}}, {100, {6, 0, 0}}})));
        moving.Add(Light("DynaKey", "", false, {0, 3, -4}, {}, 0, 0, {1, 1, 1}, 10));
        moving.Add(camera);
        // Without a halo a frame is a function of its time alone; a halo fades in and out over the
        // frames it has been seen in, so it is left out of that scene.
        WriteBytes("pictures_sliding.kyrelmdl4", BuildMdl4(moving));
        moving.Add(Light("HaloLamp", "", false, {0, 0, 4}).Add(UserProperties("MapFile = pictures_halo.jpg\r\nHaloStrength = 100")));
        WriteBytes("pictures_moving.kyrelmdl4", BuildMdl4(moving));
    }
    void SetUp() override {
        OpenDevice(kWidth, kHeight);
        if (!m_device) return;
    }
    void TearDown() override {
        if (m_player) m_player->Release();
        m_player.reset();
        GLPictureTest::TearDown();
    }

    void Play(const char* file) {
        m_player = std::make_unique<CMDLPlayer>(m_device.get());
        m_player->SetParam("MDLFile", file);
        m_player->SetParam("CurrentCamera", "Front");
        m_player->Init();
    }

    void DrawFrame(unsigned int clockFrame) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(clockFrame);
        m_player->Tick(TestFrame());
        m_device->EndScene();
    }

    std::vector<uint32_t> Picture() {
        int pitch = 0;
        auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
        std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * kWidth], bytes + y * pitch, kWidth * 4);
        m_device->UnlockBackBuffer();
        return pixels;
    }

    static int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

    std::unique_ptr<CMDLPlayer> m_player;
};

}  // namespace

TEST_F(ScenePixels, BlendedMeshAddsItsColourOverTheOpaqueOne) {
    Play("pictures_blended.kyrelmdl4");
    DrawFrame(10);
    std::vector<uint32_t> picture = Picture();
    auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * kWidth + x]; };
    // The wall alone (left of the glass), the glass over the wall, the glass over the background.
    uint32_t wall = at(52, 48), both = at(76, 48), glass = at(100, 48);
    EXPECT_GT(Channel(wall, 16), 200);
    EXPECT_LT(Channel(wall, 8), 30);
    EXPECT_GT(Channel(both, 16), 200) << "the wall shows through: the glass does not write over it";
    EXPECT_GT(Channel(both, 8), 30) << "and the glass adds green";
    EXPECT_LT(Channel(glass, 16), 30);
    EXPECT_GT(Channel(glass, 8), 30);
    EXPECT_LT(Channel(glass, 8), Channel(both, 8) + 3) << "the same green over black as over the wall";
}

TEST_F(ScenePixels, HaloFadesOutBehindAMovingOccluderAndBackIn) {
    Play("pictures_moving.kyrelmdl4");
    ASSERT_EQ(m_player->GetScene()->haloLights.size(), 1u);
    CLight* halo = m_player->GetScene()->haloLights[0];
    // Clock frames are hundredths of a second; the scene runs at its own 30 frames a second. The cube
    // passes in front of the lamp around scene frame 50 (1.67 s).
    DrawFrame(0);
    DrawFrame(50);
    EXPECT_TRUE(halo->visibleLastFrame);
    EXPECT_FLOAT_EQ(halo->fade, 1.0f);
    DrawFrame(166);
    EXPECT_FALSE(halo->visibleLastFrame) << "the cube stands between the eye and the lamp";
    DrawFrame(170);  // 0.04 s later: part of the way down at 9 per second
    EXPECT_GT(halo->fade, 0.5f);
    EXPECT_LT(halo->fade, 0.7f);
    DrawFrame(180);
    EXPECT_FLOAT_EQ(halo->fade, 0.0f);
    DrawFrame(320);
    EXPECT_TRUE(halo->visibleLastFrame) << "the cube has moved on";
}

TEST_F(ScenePixels, AFrameDependsOnlyOnItsTime) {
    Play("pictures_moving.kyrelmdl4");
    // Scene frame 40 (clock 133): the lit cube stands left of the middle.
    DrawFrame(133);
    std::vector<uint32_t> alone = Picture();
    DrawFrame(133);
    EXPECT_EQ(Picture(), alone) << "the same frame drawn twice";
    int lit = 0;
    for (uint32_t pixel : alone) lit += Channel(pixel, 16) > 40;
    EXPECT_GT(lit, 100) << "the cube is in the picture";
}

// A lit, moving mesh that was out of view in the frames before looks as it does drawn alone.
TEST_F(ScenePixels, AFrameDrawnAfterEarlierOnesMatchesItAlone) {
    Play("pictures_sliding.kyrelmdl4");
    DrawFrame(133);
    std::vector<uint32_t> alone = Picture();
    m_player->Release();
    m_player.reset();
    m_device.reset();
    SetUp();
    Play("pictures_sliding.kyrelmdl4");
    for (unsigned int frame = 0; frame < 133; frame += 7) DrawFrame(frame);
    DrawFrame(133);
    EXPECT_EQ(Picture(), alone) << "frames 0..N then N against N alone";
}

namespace {

std::vector<uint32_t> AllWhite() { return std::vector<uint32_t>(8, 0xFFFFFFFF); }

}  // namespace

TEST_F(ScenePixels, SkinnedMeshFollowsItsBone) {
    // Every corner of the cube hangs on one bone that carries it two units right over the first second.
    Mdl4Chunk skin = CubeMeshe("Skin", {}, "Red").Add(Colors(AllWhite()));
    skin.Add(Bone("Carry", "", Identity()));
    skin.Add(Keys(mdl4id::kBonePositionKeys, {{0, {0, 0, 0}}, {30, {2, 0, 0}}}));
    std::vector<std::pair<uint32_t, float>> all;
    for (uint32_t vertex = 0; vertex < 8; ++vertex) all.emplace_back(vertex, 1.0f);
    skin.Add(SkinWeights({{"Carry", all}}));
    Mdl4Chunk root = Root(60);
    root.Add(Material("Red", {{"diffuse", "pictures_red.jpg"}}));
    root.Add(skin);
    root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
    WriteBytes("pictures_skin.kyrelmdl4", BuildMdl4(root));

    Play("pictures_skin.kyrelmdl4");
    auto redAt = [&](const std::vector<uint32_t>& picture, int x) { return Channel(picture[48 * kWidth + x], 16); };
    DrawFrame(0);
    std::vector<uint32_t> start = Picture();
    DrawFrame(100);
    std::vector<uint32_t> moved = Picture();
    // The cube spans x 46..82 at the start; two units right its near face spans about 82..118.
    EXPECT_GT(redAt(start, 64), 200);
    EXPECT_LT(redAt(start, 100), 30);
    EXPECT_LT(redAt(moved, 64), 30) << "the middle is empty once the bone has moved";
    EXPECT_GT(redAt(moved, 100), 200);
}

TEST_F(ScenePixels, MirrorShowsWhatLiesBehindTheEye) {
    // A mirror at the middle with a mid-grey map; a green cube behind the camera, seen only in it.
    WriteBytes("pictures_grey.jpg", SolidJpeg(128, 128, 128));
    Mdl4Chunk root = Root(30);
    root.Add(Material("Grey", {{"diffuse", "pictures_grey.jpg"}}));
    root.Add(Material("Green", {{"diffuse", "pictures_green.jpg"}}));
    // A flat mirror facing the eye: it reflects straight back along the camera's line of sight.
    Mdl4Chunk plate = Meshe("Plate.Mirror.NoCull", "", "Grey");
    plate.Add(Positions({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}));
    plate.Add(Normals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}));
    plate.Add(TextureCoordinates({{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    plate.Add(Colors(std::vector<uint32_t>(4, 0xFFFFFFFF)));
    plate.Add(Faces({{0, 1, 2}, {0, 2, 3}}));
    root.Add(plate);
    root.Add(CubeMeshe("Behind", {0, 0, -12}, "Green").Add(Colors(AllWhite())));
    root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
    WriteBytes("pictures_mirror.kyrelmdl4", BuildMdl4(root));

    Play("pictures_mirror.kyrelmdl4");
    if (!m_device->HasCubeMaps()) GTEST_SKIP() << "no cube maps on this driver";
    DrawFrame(10);
    std::vector<uint32_t> picture = Picture();
    uint32_t middle = picture[48 * kWidth + 64];
    EXPECT_GT(Channel(middle, 8), Channel(middle, 16) + 60) << std::hex << middle << ": the green cube in the mirror";
    EXPECT_LT(Channel(picture[4 * kWidth + 4], 8), 30) << "and not around it";
}

TEST_F(ScenePixels, BlendedMeshesAreDrawnFarthestFirst) {
    // Two alpha-mapped cubes over each other, red near and blue far, the near one first in the file.
    // They write no depth and their maps are opaque, so whichever is drawn last covers the middle.
    WriteBytes("pictures_blue.jpg", SolidJpeg(0, 0, 255));
    Mdl4Chunk root = Root(30);
    root.Add(Material("Red", {{"diffuse", "pictures_red.jpg"}}));
    root.Add(Material("Blue", {{"diffuse", "pictures_blue.jpg"}}));
    root.Add(CubeMeshe("Near.AlphaMap", {0, 0, -1.5f}, "Red").Add(Colors(AllWhite())));
    root.Add(CubeMeshe("Far.AlphaMap", {0, 0, 1.5f}, "Blue").Add(Colors(AllWhite())));
    root.Add(Camera("Front", "", {0, 0, -6}, 1.3f, 0, "", {0, 0, 0}));
    WriteBytes("pictures_sorted.kyrelmdl4", BuildMdl4(root));

    Play("pictures_sorted.kyrelmdl4");
    DrawFrame(10);
    uint32_t middle = Picture()[48 * kWidth + 64];
    EXPECT_GT(Channel(middle, 16), 200) << std::hex << middle;
    EXPECT_LT(Channel(middle, 0), 30) << std::hex << middle;
}
