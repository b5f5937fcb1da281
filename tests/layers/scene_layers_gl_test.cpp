// The focal scene layer drawn by the OpenGL module (headless EGL): with an opaque mask the screen shows
// the small render of the scene stretched over it, upright and in place, read back as pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "layers/focal_mdl.h"
#include "layers/layer_table.h"
#include "platform/d3d8_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"

using namespace mdl4;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class FocalPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        std::vector<unsigned char> red(8 * 8 * 3, 0);
        for (size_t n = 0; n < red.size(); n += 3) red[n] = 255;
        WriteBytes("focal_red.jpg", BuildJpeg(8, 8, red));
        WriteBytes("chromic.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 60)));
        WriteBytes("focal_opaque.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
        Mdl4Chunk root = Root(100);
        root.Add(Material("Paint", {{"diffuse", "focal_red.jpg"}}));
        // Up and to the left of the camera's aim, so that a flipped render shows.
        root.Add(CubeMeshe("Cube", {-1.5f, 1.0f, 0}, "Paint").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
        root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
        WriteBytes("focal_cube.kyrelmdl4", BuildMdl4(root));
    }
    void SetUp() override {
        try {
            m_device = std::make_unique<CD3D8Device>();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no OpenGL here: " << error.what();
        }
        m_device->SelectDriver(m_device->GetDriver(0));
        m_device->SelectDevice(&m_device->GetDriver(0)->devices[0]);
        ASSERT_TRUE(m_device->Open(nullptr, false, kWidth, kHeight, 32));
        m_device->SetClearTarget(true);
        m_device->SetClearColor(0, 0, 0, 0);
        CClock::SetFixedStep(true, 100.0f);
        CClock::SetFrame(0);
    }
    void TearDown() override {
        if (m_layer) m_layer->Release();
        m_layer.reset();
        m_device.reset();
        CClock::SetFixedStep(false, 0.0f);
    }

    int Red(int x, int y) {
        int pitch = 0;
        auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
        uint32_t value = 0;
        std::memcpy(&value, bytes + y * pitch + x * 4, 4);
        m_device->UnlockBackBuffer();
        return static_cast<int>((value >> 16) & 0xFF);
    }

    std::unique_ptr<CD3D8Device> m_device;
    std::unique_ptr<CFocalMDL> m_layer;
};

}  // namespace

TEST_F(FocalPixels, OpaqueMaskShowsTheSmallRenderUprightInPlace) {
    m_layer = std::make_unique<CFocalMDL>(m_device.get(), nullptr);
    m_layer->SetParam("MDLFile", "focal_cube.kyrelmdl4");
    m_layer->SetParam("AlphaMap", "focal_opaque.jpg");
    m_layer->SetParam("StableTime", "10");
    m_layer->Init();
    // The small render's depth is cleared after each use, so the first frame only prepares it.
    for (unsigned int frame : {10u, 11u}) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(frame);
        m_layer->Tick();
        m_device->EndScene();
    }

    // The cube's centre lands near pixel (38, 30); the sheet covers the whole screen at full opacity.
    EXPECT_GT(Red(38, 30), 150) << "the cube, upper left";
    EXPECT_LT(Red(38, kHeight - 1 - 30), 30) << "mirrored top to bottom";
    EXPECT_LT(Red(kWidth - 1 - 38, 30), 30) << "mirrored left to right";
    EXPECT_LT(Red(kWidth - 3, kHeight - 3), 30) << "background";
}
