// The image modifiers drawn by the OpenGL module (headless EGL) over a red cube seen through the
// scene's camera, read back as pixels and compared with values worked by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "engine/modifier_factory.h"
#include "modifiers/camera_fade.h"
#include "platform/d3d8_device.h"
#include "scene/scene.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/skin_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

struct Pixel {
    int red, green, blue;
};

class ImageModifierPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteBytes("modifier_red.jpg", SolidJpeg(255, 0, 0));
        std::vector<unsigned char> green(8 * 8 * 3, 0);
        for (size_t n = 1; n < green.size(); n += 3) green[n] = 255;
        WriteBytes("modifier_green.jpg", BuildJpeg(8, 8, green));
        WriteRgbPng("black.png", 4, 4, std::vector<uint32_t>(16, 0xFF000000));
        WriteRgbPng("white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
        Mdl4Chunk root = Root(100);
        root.Add(Material("Paint", {{"diffuse", "modifier_red.jpg"}}));
        root.Add(Material("Moss", {{"diffuse", "modifier_green.jpg"}}));
        root.Add(CubeMeshe("Cube", {0, 0, 0}, "Paint").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
        // Beyond the cube, far enough to lie past a split at 50 (its front face 65 units from the eye).
        root.Add(Meshe("Wall", "", "Moss", {0, 0, 60}, {-40, -40, 60}, {40, 40, 62})
                     .Add(Positions({{-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}}))
                     .Add(TextureCoordinates({{0, 0}, {1, 0}, {1, 1}, {0, 1}}))
                     .Add(Colors(std::vector<uint32_t>(4, 0xFFFFFFFF)))
                     .Add(Faces({{0, 2, 1}, {0, 3, 2}, {0, 1, 2}, {0, 2, 3}})));
        // A field of view of one radian (the file keeps 1.3 times it), five units in front of the cube.
        root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
        // Looking away from everything.
        root.Add(Camera("Away", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, -10}));
        WriteBytes("gl_modifiers.kyrelmdl4", BuildMdl4(root));
    }
    void SetUp() override {
        OpenDevice(kWidth, kHeight);
        if (!m_device) return;
        m_scene = std::make_unique<CScene>(m_device.get());
        m_scene->Load("gl_modifiers.kyrelmdl4");
        m_scene->Prepare();
        m_scene->showBoxes = false;
        m_scene->showFaceCount = false;
    }
    void TearDown() override {
        if (m_modifier) m_modifier->Release();
        m_modifier.reset();
        m_scene.reset();
        GLPictureTest::TearDown();
    }

    void Make(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params) {
        m_modifier.reset(CModifierFactory::Get().Create(m_device.get(), m_scene.get(), name));
        for (const auto& [param, value] : params) m_modifier->SetParam(param, value);
        CClock::SetFrame(0);
        m_modifier->Init();
    }

    // One frame as the scene player draws it, with or without the modifier.
    void DrawFrame(float t, bool withModifier = true) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(static_cast<unsigned int>(t * 100.0f + 0.5f));
        m_device->SetNearPlane(1.0f);
        m_device->SetFarPlane(1000.0f);
        m_device->SetCullMode(kCullCounterClockwise);
        m_device->ApplyCamera();
        m_device->EnableZBuffer(true);
        m_device->EnableZWrite(true);
        m_scene->SetCurrentCamera("Front");
        if (withModifier) m_modifier->TickPre(TestFrame());
        m_scene->Draw(t * 30.0f);
        if (withModifier) m_modifier->Tick(TestFrame());
        m_device->EndScene();
    }

    Pixel At(int x, int y) {
        uint32_t value = BackBufferPixel(*m_device, x, y);
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)};
    }

    // Pixels along row y from x0 to x1 whose green lies strictly between the dark and the bright.
    int GreenRamp(int y, int x0, int x1) {
        int count = 0;
        for (int x = x0; x <= x1; ++x) {
            const int green = At(x, y).green;
            count += green > 40 && green < 215 ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<CMDLModifier> m_modifier;
};

}  // namespace


// Without a modifier the frame is the red cube (x 46.4 to 81.6, y 30.4 to 65.6) on the green wall,
// which stops about 12 pixels short of each side.
TEST_F(ImageModifierPixels, LensDeformMagnifiesTheMiddleOfTheSceneFromItsFirstFrame) {
    Make("LensDeform", {});
    DrawFrame(0.0f, false);
    for (auto [x, y] : {std::pair{42, 48}, {86, 48}, {64, 20}}) EXPECT_LT(At(x, y).red, 30) << x << "," << y;
    // The grid spans +-12.6 at 16 units from the eye, which sees +-6.63 high and +-8.84 wide: the
    // screen shows u 0.149..0.851 and v 0.237..0.763 of the picture, so the cube now covers about
    // x 39 to 89 and y 14.5 to 81.5. The very first frame counts: the fresh target has no stale depth.
    DrawFrame(0.0f);
    for (auto [x, y] : {std::pair{42, 48}, {86, 48}, {64, 20}, {64, 76}}) EXPECT_GT(At(x, y).red, 200) << x << "," << y;
    EXPECT_GT(At(30, 48).green, 200);
    EXPECT_LT(At(30, 48).red, 30);
}

TEST_F(ImageModifierPixels, SceneBlurBlendsItsTintedCopyInTowardsTheEdges) {
    Make("SceneBlur", {});
    DrawFrame(0.5f);
    // The middle of the fan has alpha 0: the scene as drawn.
    const Pixel centre = At(64, 48);
    EXPECT_GT(centre.red, 240);
    EXPECT_LT(centre.green, 15);
    // A fraction t of the way to the top edge the copy weighs 0.8 t and is tinted by a diffuse whose
    // green falls from the centre's 1 to the border's 0: green = 255 (0.8 t (1 - t) + 1 - 0.8 t).
    // On the edge: 51; half way: 204.
    EXPECT_NEAR(At(64, 0).green, 51, 8);
    EXPECT_NEAR(At(64, 24).green, 204, 8);
    EXPECT_LT(At(64, 0).red, 10);
}

TEST_F(ImageModifierPixels, MercureLaysTheSceneImageBackOverTheWholeScreen) {
    Make("Mercure", {{"GridSize", "16"}});
    DrawFrame(0.5f, false);
    std::vector<Pixel> plain;
    const std::pair<int, int> spots[] = {{64, 48}, {50, 34}, {78, 62}, {44, 48}, {20, 48}, {64, 5}, {3, 48}};
    for (auto [x, y] : spots) plain.push_back(At(x, y));
    DrawFrame(0.5f);
    for (size_t n = 0; n < plain.size(); ++n) {
        const Pixel now = At(spots[n].first, spots[n].second);
        EXPECT_NEAR(now.red, plain[n].red, 12) << spots[n].first << "," << spots[n].second;
        EXPECT_NEAR(now.green, plain[n].green, 12) << spots[n].first << "," << spots[n].second;
    }
}

TEST_F(ImageModifierPixels, CameraFadeDarkensTheOwnViewAndAddsTheTargetCamerasView) {
    // Towards a camera that sees nothing: the own view weighs a^2.
    Make("CameraFade", {{"LifeTime", "2"}, {"TargetCamera", "Away"}});
    DrawFrame(0.0f);
    EXPECT_GT(At(64, 48).red, 245) << "a = 255: the scene's own image";
    DrawFrame(1.0f);
    // a = 127: 255 * (127 / 255)^2 = 63.
    EXPECT_NEAR(At(64, 48).red, 63, 4);
    EXPECT_NEAR(At(64, 5).green, 63, 4);
    DrawFrame(1.9f);
    EXPECT_LT(At(64, 48).red, 8) << "nearly all the target's black";

    // Towards the same view: 63 of the own view plus 128/255 of the target's: 191.
    m_modifier->Release();
    Make("CameraFade", {{"LifeTime", "2"}, {"TargetCamera", "Front"}});
    DrawFrame(1.0f);
    EXPECT_NEAR(At(64, 48).red, 191, 5);
}

TEST_F(ImageModifierPixels, FocalDepthBlursWhatLiesBeyondMiddleAndKeepsTheNearCubeSharp) {
    Make("FocalDepth", {{"Middle", "50"}, {"TextureSize", "16"}});
    DrawFrame(0.5f, false);
    EXPECT_LE(GreenRamp(48, 0, 30), 1) << "the wall's edge is a step when drawn sharp";
    DrawFrame(0.5f);
    // The wall, 65 units away, comes only from the 16-pixel copy: its edge spreads over several pixels.
    EXPECT_GE(GreenRamp(48, 0, 30), 3);
    EXPECT_GT(At(64, 5).green, 200);
    // The cube, 4 units away, is drawn by the player at full resolution over it.
    EXPECT_GT(At(48, 48).red, 200);
    EXPECT_LT(At(44, 48).red, 30);
    EXPECT_GT(At(44, 48).green, 150);
    EXPECT_FALSE(m_scene->farPlaneTest);
}
