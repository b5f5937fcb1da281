// The scene player drawn by the OpenGL module (headless EGL): a textured cube seen through the
// scene's camera, and light halos in view and behind it, read back as pixels.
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

class MDLPlayerPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteBytes("scene_red.jpg", SolidJpeg(255, 0, 0));
        Mdl4Chunk root = Root(100);
        root.Add(Material("Paint", {{"diffuse", "scene_red.jpg"}}));
        root.Add(CubeMeshe("Cube", {0, 0, 0}, "Paint").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
        // A field of view of one radian (the file keeps 1.3 times it), five units in front of the cube.
        root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
        WriteBytes("gl_cube.kyrelmdl4", BuildMdl4(root));

        WriteBytes("scene_halo.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
        const char* halo = "MapFile = scene_halo.jpg\r\nHaloStrength = 100";
        root.Add(Light("HaloOpen", "", false, {3, 0, 0}).Add(UserProperties(halo)));
        // Straight behind the cube, seen from the camera.
        root.Add(Light("HaloHidden", "", false, {0, 0, 5}).Add(UserProperties(halo)));
        WriteBytes("gl_halos.kyrelmdl4", BuildMdl4(root));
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

    void DrawFrame(unsigned int clockFrame = 10) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(clockFrame);
        m_player->Tick(TestFrame());
        m_device->EndScene();
    }

    std::unique_ptr<CMDLPlayer> m_player;
};

}  // namespace

TEST_F(MDLPlayerPixels, TexturedCubeThroughTheScenesCamera) {
    m_player = std::make_unique<CMDLPlayer>(m_device.get());
    m_player->SetParam("MDLFile", "gl_cube.kyrelmdl4");
    m_player->SetParam("CurrentCamera", "Front");
    m_player->Init();
    DrawFrame();

    // Worked by hand: the front face stands 4 units from the eye, and the device's projection keeps
    // w = z + 1, so its edges land at 0.5 +- cot(0.5) * 0.75 / 5 / 2 of the width (x 46.4 and 81.6)
    // and 0.5 +- cot(0.5) / 5 / 2 of the height (y 30.4 and 65.6).
    EXPECT_GT(Red(kWidth / 2, kHeight / 2), 200) << "centre";
    for (auto [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}})
        EXPECT_LT(Red(x, y), 30) << "corner " << x << "," << y;
    struct Edge {
        int insideX, insideY, outsideX, outsideY;
    } edges[] = {
        {48, 48, 44, 48},  // left
        {80, 48, 84, 48},  // right
        {64, 32, 64, 28},  // top
        {64, 64, 64, 68},  // bottom
    };
    for (const Edge& edge : edges) {
        EXPECT_GT(Red(edge.insideX, edge.insideY), 200) << edge.insideX << "," << edge.insideY;
        EXPECT_LT(Red(edge.outsideX, edge.outsideY), 30) << edge.outsideX << "," << edge.outsideY;
    }
}

TEST_F(MDLPlayerPixels, HaloInViewGlowsAndHaloBehindTheCubeStaysOut) {
    m_player = std::make_unique<CMDLPlayer>(m_device.get());
    m_player->SetParam("MDLFile", "gl_halos.kyrelmdl4");
    m_player->SetParam("CurrentCamera", "Front");
    m_player->Init();
    const std::vector<CLight*>& halos = m_player->GetScene()->haloLights;
    ASSERT_EQ(halos.size(), 2u);
    DrawFrame(10);
    DrawFrame(40);  // 0.3 s later: a third of a second is far more than the 1/9 s fade
    EXPECT_TRUE(halos[0]->visibleLastFrame);
    EXPECT_FLOAT_EQ(halos[0]->fade, 1.0f);
    EXPECT_FALSE(halos[1]->visibleLastFrame) << "the cube hides the lamp behind it";
    EXPECT_FLOAT_EQ(halos[1]->fade, 0.0f);
    // The lamp at x = 3 lands at x 107.9 (3 * cot(0.5) * 0.75 / 6 of the half width past the middle);
    // its halo, 0.1 * 5.83 * 0.01 * 100 units each way, spreads about 8.5 pixels round it, over the
    // black background right of the cube.
    int pitch = 0;
    auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
    uint32_t value = 0;
    std::memcpy(&value, bytes + 48 * pitch + 108 * 4, 4);
    m_device->UnlockBackBuffer();
    EXPECT_GT(static_cast<int>(value & 0xFF), 200) << "blue of the white halo";
    EXPECT_LT(Red(92, 48), 30) << "between the cube and the halo";
    EXPECT_LT(Red(122, 48), 30) << "beyond the halo";
}

TEST_F(MDLPlayerPixels, AMirrorLeavesTheTexturesOfTheMeshesDrawnAfterIt) {
    std::vector<unsigned char> green(8 * 8 * 3, 0);
    for (size_t n = 1; n < green.size(); n += 3) green[n] = 255;
    WriteBytes("scene_green.jpg", BuildJpeg(8, 8, green));
    Mdl4Chunk root = Root(100);
    root.Add(Material("Paint", {{"diffuse", "scene_red.jpg"}}));
    root.Add(Material("Shine", {{"diffuse", "scene_green.jpg"}}));
    root.Add(CubeMeshe("Ball.Mirror", {-1.5f, 0, 0}, "Shine").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
    root.Add(CubeMeshe("Plate", {1.5f, 0, 0}, "Paint").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
    root.Add(Camera("Front", "", {0, 0, -8}, 1.3f, 0, "", {0, 0, 0}));
    WriteBytes("gl_mirror.kyrelmdl4", BuildMdl4(root));

    m_player = std::make_unique<CMDLPlayer>(m_device.get());
    m_player->SetParam("MDLFile", "gl_mirror.kyrelmdl4");
    m_player->SetParam("CurrentCamera", "Front");
    m_player->Init();
    DrawFrame();
    DrawFrame(20);
    // The plate is right of the middle; drawn after the mirror, it keeps its red texture.
    int pitch = 0;
    auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
    uint32_t value = 0;
    std::memcpy(&value, bytes + 48 * pitch + 86 * 4, 4);
    m_device->UnlockBackBuffer();
    EXPECT_GT(int((value >> 16) & 0xFF), 200) << std::hex << value;
    EXPECT_LT(int((value >> 8) & 0xFF), 60) << std::hex << value;
    EXPECT_LT(int(value & 0xFF), 60) << std::hex << value;
}
