// Object modifiers drawn by the OpenGL module (headless EGL), read back as pixels: exponential fog
// pulling a far cube towards the fog colour while a near cube keeps most of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "layers/mdl_player.h"
#include "platform/d3d8_device.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class ObjectModifierPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteBytes("fog_red.jpg", SolidJpeg(255, 0, 0));
        Mdl4Chunk root = Root(100);
        root.Add(Material("Paint", {{"diffuse", "fog_red.jpg"}}));
        const std::vector<uint32_t> white(8, 0xFFFFFFFF);
        // Seen from z = -5: a small cube 4 units away on the left, a large one about 40 away on the right.
        root.Add(Meshe("Near", "", "Paint", {-2, 0, 0})
                     .Add(Positions(CubePositions(1)))
                     .Add(Faces(CubeFaces()))
                     .Add(Colors(white)));
        root.Add(Meshe("Far", "", "Paint", {16, 0, 45}, {-8, -8, -8}, {8, 8, 8})
                     .Add(Positions(CubePositions(8)))
                     .Add(Faces(CubeFaces()))
                     .Add(Colors(white)));
        root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
        WriteBytes("gl_fog.kyrelmdl4", BuildMdl4(root));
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

    void StartPlayer(const std::vector<ScriptParam>& fog) {
        m_player = std::make_unique<CMDLPlayer>(m_device.get());
        m_player->SetParam("MDLFile", "gl_fog.kyrelmdl4");
        m_player->SetParam("CurrentCamera", "Front");
        m_player->SetParam("FarPlane", "1000");
        m_player->Init();
        if (fog.empty()) return;
        ScriptEvent event;
        event.name = "Fog";
        event.location = "test.txt(1)";
        event.params = fog;
        m_player->ApplyChildren({event}, TestFrame());
    }

    void DrawFrame(unsigned int clockFrame) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(clockFrame);
        m_player->Tick(TestFrame());
        m_device->EndScene();
    }

    // Red, green and blue of a back-buffer pixel.
    std::array<int, 3> Pixel(int x, int y) {
        uint32_t value = BackBufferPixel(*m_device, x, y);
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF)};
    }

    std::unique_ptr<CMDLPlayer> m_player;
};

}  // namespace

TEST_F(ObjectModifierPixels, ExponentialFogPullsTheFarCubeTowardsTheFogColour) {
    // Where each cube's front face lands (worked from the projection: x = 64 + 17.5 * x / distance * 4).
    const int nearX = 46, farX = 87, y = kHeight / 2;

    StartPlayer({});
    DrawFrame(50);
    const auto nearClear = Pixel(nearX, y), farClear = Pixel(farX, y);
    EXPECT_GT(nearClear[0], 200);
    EXPECT_GT(farClear[0], 200);
    EXPECT_LT(farClear[2], 30);
    m_player->Release();

    // Blue fog, its density reached at once: exp(-0.05 z) leaves about 0.8 of the near face at 4 and
    // about 0.1 of the far face at 41 (the driver fogs per vertex, so
    // the figures are loose).
    StartPlayer({{"EndDensity", "0.05"}, {"Color", "0,0,255"}, {"StableTime", "100"}});
    DrawFrame(50);
    const auto nearFog = Pixel(nearX, y), farFog = Pixel(farX, y);
    EXPECT_GT(nearFog[0], 150);
    EXPECT_LT(nearFog[2], 110);
    EXPECT_LT(farFog[0], 60);
    EXPECT_GT(farFog[2], 190);
}
