// The focal scene layer drawn by the OpenGL module (headless EGL): with an opaque mask the screen shows
// the small render of the scene stretched over it, upright and in place, read back as pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "layers/focal_mdl.h"
#include "platform/d3d8_device.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class FocalPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteBytes("focal_red.jpg", SolidJpeg(255, 0, 0));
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
        OpenDevice(kWidth, kHeight);
        if (!m_device) return;
    }
    void TearDown() override {
        if (m_layer) m_layer->Release();
        m_layer.reset();
        GLPictureTest::TearDown();
    }

    std::unique_ptr<CFocalMDL> m_layer;
};

}  // namespace

TEST_F(FocalPixels, OpaqueMaskShowsTheSmallRenderUprightInPlace) {
    m_layer = std::make_unique<CFocalMDL>(m_device.get());
    m_layer->SetParam("MDLFile", "focal_cube.kyrelmdl4");
    m_layer->SetParam("AlphaMap", "focal_opaque.jpg");
    m_layer->SetParam("StableTime", "10");
    m_layer->Init();
    // The small render's depth is cleared after each use, so the first frame only prepares it.
    for (unsigned int frame : {10u, 11u}) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(frame);
        m_layer->Tick(TestFrame());
        m_device->EndScene();
    }

    // The cube's centre lands near pixel (38, 30); the sheet covers the whole screen at full opacity.
    EXPECT_GT(Red(38, 30), 150) << "the cube, upper left";
    EXPECT_LT(Red(38, kHeight - 1 - 30), 30) << "mirrored top to bottom";
    EXPECT_LT(Red(kWidth - 1 - 38, 30), 30) << "mirrored left to right";
    EXPECT_LT(Red(kWidth - 3, kHeight - 3), 30) << "background";
}
