// The image modifiers on the recording device: their render targets, the passes they draw the scene
// in, the overlays they lay on the screen and what they leave behind.
#include <gtest/gtest.h>

#include <cmath>

#include "modifier_fixture.h"
#include "modifiers/camera_fade.h"
#include "modifiers/focal_depth.h"
#include "modifiers/lens_deform.h"
#include "modifiers/mercure.h"
#include "modifiers/scene_blur.h"
#include "render/texture.h"
#include "support/skin_builder.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

// Runs the image modifiers against a device that records its calls, so the tests compare states,
// targets and vertices instead of pixels. SetUp loads one cube seen by two cameras, a test makes
// its modifier, and PlayerFrame empties the log before running TickPre, the scene's draw and Tick.
// TargetsSet and ClearFlags read that shared log, so they describe the latest frame and must be
// called before another one starts. The draws PlayerFrame returns are a copy and outlive the next
// reset.
class ImageModifiersTest : public ModifierTest {
protected:
    static void SetUpTestSuite() {
        ModifierTest::SetUpTestSuite();
        // CameraFade's overlay is loaded under these two names, black.png for the colour and
        // white.png for its alpha map, so both must exist before that modifier is made.
        WriteRgbPng("black.png", 4, 4, std::vector<uint32_t>(16, 0xFF000000));
        WriteRgbPng("white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    }
    void SetUp() override {
        ModifierTest::SetUp();
        Mdl4Chunk root = Root(100);
        root.Add(CubeMeshe("Cube"));
        root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
        // Placed at a right angle to Front, so that the view matrix recorded with a draw tells
        // which of the two cameras it was made through.
        root.Add(Camera("Side", "", {5, 0, 0}, 1.3f, 0, "", {0, 0, 0}));
        LoadScene(root);
        m_scene->showFaceCount = false;
        m_scene->showBoxes = false;
        m_scene->SetCurrentCamera("Front");
    }

    // One frame as the scene player runs it, the scene drawn between the two steps.
    std::vector<RecordedDraw> PlayerFrame(CMDLModifier& modifier, float t) {
        At(t);
        // Emptied after the clock is set and before the first step, so that calls from making the
        // modifier or from an earlier frame don't count towards this one.
        m_device.ResetLog();
        modifier.TickPre(TestFrame());
        m_scene->Draw(t * 30.0f);
        modifier.Tick(TestFrame());
        return m_device.Draws();
    }

    // The render targets set, in order ("" for the screen).
    std::vector<const CTexture*> TargetsSet() const {
        std::vector<const CTexture*> targets;
        for (const RecordedDraw& draw : m_device.Draws()) {
            // Neighbouring draws on one target collapse into a single entry, and nullptr stands
            // for the screen. The list is built from draws, so a target that was set or cleared
            // but never drawn on doesn't show up.
            if (targets.empty() || targets.back() != draw.state.renderTarget) targets.push_back(draw.state.renderTarget);
        }
        return targets;
    }

    std::vector<double> ClearFlags() const {
        std::vector<double> flags;
        for (const RecordedCall& call : m_device.Calls())
            if (call.name == "Clear") flags.push_back(call.args[0]);
        return flags;
    }

    // The draws made while the texture was the render target, and those made on the screen.
    static int CountOn(const std::vector<RecordedDraw>& draws, const CTexture* target) {
        int count = 0;
        for (const RecordedDraw& draw : draws) count += draw.state.renderTarget == target ? 1 : 0;
        return count;
    }
};

TEST_F(ImageModifiersTest, RenderTargetSizesAreClampedToWhatEachModifierAndTheDeviceAllow) {
    struct Case {
        const char* name;
        ParamList params;
        int size;
    };
    // Rows without TextureSize give the defaults. Sizes that are too small are raised, as 32
    // becomes 64 for SceneBlur, while FocalDepth keeps 32; the oversized requests all end at 2048.
    // CameraFade's row carries LifeTime and TargetCamera only because Init fails without them.
    const Case cases[] = {
        {"LensDeform", {}, 512},
        {"SceneBlur", {}, 256},
        {"SceneBlur", {{"TextureSize", "32"}}, 64},
        {"SceneBlur", {{"TextureSize", "4096"}}, 2048},
        {"Mercure", {}, 512},
        {"Mercure", {{"TextureSize", "16"}}, 64},
        {"Mercure", {{"TextureSize", "100000"}}, 2048},
        {"CameraFade", {{"LifeTime", "2"}, {"TargetCamera", "Side"}}, 512},
        {"FocalDepth", {}, 256},
        {"FocalDepth", {{"TextureSize", "32"}}, 32},
        {"FocalDepth", {{"TextureSize", "1000000"}}, 2048},
    };
    for (const Case& c : cases) {
        // Names the failing row by its modifier and last parameter value. The empty check is
        // needed because back() on an empty list is undefined.
        SCOPED_TRACE(testing::Message() << c.name << " " << (c.params.empty() ? "" : c.params.back().second));
        OwnedModifier<> modifier = Make(c.name, c.params);
        CTexture* target = nullptr;
        // GetTarget is reached through the concrete classes, so each cast is tried in turn. A
        // modifier added to the table without a cast here leaves target null and stops at the
        // ASSERT_NE.
        if (auto* lens = dynamic_cast<CLensDeform*>(modifier.get())) target = lens->GetTarget();
        if (auto* blur = dynamic_cast<CSceneBlur*>(modifier.get())) target = blur->GetTarget();
        if (auto* mercure = dynamic_cast<CMercure*>(modifier.get())) target = mercure->GetTarget();
        if (auto* fade = dynamic_cast<CCameraFade*>(modifier.get())) target = fade->GetTarget();
        if (auto* focal = dynamic_cast<CFocalDepth*>(modifier.get())) target = focal->GetTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetWidth(), c.size);
        EXPECT_EQ(target->GetHeight(), c.size);
    }
}

TEST_F(ImageModifiersTest, BadSizesAndMissingSettingsStopWithTheirMessages) {
    EXPECT_EQ(InitError("CameraFade", {{"TargetCamera", "Side"}}), "CCameraFade : Must specify a LifeTime");
    EXPECT_EQ(InitError("CameraFade", {{"LifeTime", "3"}}), "CCameraFade : Must specify a target camera");
    EXPECT_NE(InitError("Mercure", {{"GridSize", "100000"}}).find("GridSize 100000 is more than Mercure's grid can hold"),
              std::string::npos);
    EXPECT_NE(InitError("FocalDepth", {{"TextureSize", "0"}}).find("TextureSize 0 is not a texture size"),
              std::string::npos);

    // A camera the scene lacks stops the show at the first drawing, with the scene's message.
    OwnedModifier<> fade = Make("CameraFade", {{"LifeTime", "3"}, {"TargetCamera", "Nowhere"}});
    // Init has already accepted the unknown camera name, so the error can only come from the
    // frame. ADD_FAILURE is reached only when nothing was thrown.
    try {
        PlayerFrame(*fade, 0.5f);
        ADD_FAILURE() << "expected the camera error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Could not find any camera named [Nowhere]");
    }
}

TEST_F(ImageModifiersTest, LensDeformDrawsTheSceneIntoItsTargetAndShowsItOnTheSwirlingGrid) {
    auto lens = MakeAs<CLensDeform>("LensDeform", {});
    const std::vector<RecordedDraw> draws = PlayerFrame(*lens, 0.0f);
    ASSERT_FALSE(draws.empty());
    // Everything drawn on the target comes before everything drawn on the screen, so the picture
    // is complete when the grid samples it.
    EXPECT_EQ(TargetsSet(), (std::vector<const CTexture*>{lens->GetTarget(), nullptr}));
    EXPECT_EQ(ClearFlags(), std::vector<double>{kClearDepthOnly});

    const RecordedDraw& grid = draws.back();
    EXPECT_EQ(grid.type, kTriangleList);
    // 25 cells a side give 26 x 26 = 676 vertices and 25 x 25 x 6 = 3750 indices. The row length
    // of 26 is also why the first cell joins vertices 0 and 1 to 26 and 27.
    EXPECT_EQ(grid.vertices.size(), 676u);
    EXPECT_EQ(grid.indices.size(), 3750u);
    EXPECT_EQ(grid.state.stages[0].texture, lens->GetTarget());
    EXPECT_FALSE(grid.state.lighting);
    EXPECT_FALSE(grid.state.alphaBlend);
    EXPECT_FALSE(grid.state.zBuffer);
    EXPECT_EQ(grid.state.cull, kCullNone);
    EXPECT_EQ(grid.state.view, ViewMatrix({0, 0, 16}, {0, 0, 0}, 0.0f));
    EXPECT_EQ(Vector3::FromArray(m_device.GetCameraPosition()), Vector3(0, 0, 16));
    // The first cell's triangles.
    EXPECT_EQ(std::vector<uint16_t>(grid.indices.begin(), grid.indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 26, 26, 1, 27}));

    // At time 0 nothing swirls (w = 0), only the fixed offsets remain. The corner (-12.6, -12.6):
    // r = 17.8191, angle -3 pi / 4, sin r = -0.8575 and cos r = 0.5146, so
    // x = r cos(-2.3562 - 0.1072) = -13.876 and y = r sin(-2.3562 + 0.0643) = -13.384.
    const RenderVertex& corner = grid.vertices[0];
    EXPECT_NEAR(corner.x, -13.876f, 2e-3f);
    EXPECT_NEAR(corner.y, -13.384f, 2e-3f);
    EXPECT_EQ(corner.z, 0.0f);
    // u runs from 1 at the first vertex down to 0 at the last, against x, unlike SceneBlur's fan
    // where u grows with x.
    EXPECT_FLOAT_EQ(corner.u0, 1.0f);
    EXPECT_FLOAT_EQ(grid.vertices[675].u0, 0.0f);

    // One second later the swirl has turned the grid further out more than near the middle.
    const std::vector<RecordedDraw> later = PlayerFrame(*lens, 1.0f);
    // The corner reference still points into the first frame's own copy of the draws, so it stays
    // valid although the second frame has emptied the device's log.
    const float turnedCorner = std::atan2(later.back().vertices[0].y, later.back().vertices[0].x) - std::atan2(corner.y, corner.x);
    EXPECT_GT(std::fabs(turnedCorner), 0.5f);
}

TEST_F(ImageModifiersTest, SceneBlurDrawsTheSceneAgainAndFansItOverTheScreenTowardsTheEdges) {
    auto blur = MakeAs<CSceneBlur>("SceneBlur", {{"BorderColor", "1,0.5,0"}, {"BorderAlpha", "0.8"}});
    const std::vector<RecordedDraw> draws = PlayerFrame(*blur, 0.5f);
    // The screen gets the scene first, then the target gets its copy, then the fan returns to the
    // screen.
    EXPECT_EQ(TargetsSet(), (std::vector<const CTexture*>{nullptr, blur->GetTarget(), nullptr}));
    EXPECT_EQ(ClearFlags(), (std::vector<double>{0, kClearDepthOnly}));
    // The one screen draw taken off is the fan itself; the rest are the scene's.
    const int sceneDraws = CountOn(draws, nullptr) - 1;
    EXPECT_GT(sceneDraws, 0);
    EXPECT_EQ(CountOn(draws, blur->GetTarget()), sceneDraws) << "the same scene a second time";

    const RecordedDraw& fan = draws.back();
    EXPECT_EQ(fan.type, kTriangleFan);
    // The centre, the four corners, and the first corner once more to close the fan.
    ASSERT_EQ(fan.vertices.size(), 6u);
    // White with alpha 0: the blend leaves the scene untouched in the middle, and the copy gains
    // weight as alpha is interpolated towards the border.
    EXPECT_EQ(fan.vertices[0].diffuse, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(fan.vertices[0].u0, 0.5f);
    for (size_t n = 1; n < 6; ++n) {
        // BorderAlpha 0.8 gives 204 = 0xCC, and the colour 1, 0.5, 0 gives FF, 7F, 00: half of 255
        // is 127.5, cut down to 127.
        EXPECT_EQ(fan.vertices[n].diffuse, 0xCCFF7F00u);
        EXPECT_FLOAT_EQ(std::fabs(fan.vertices[n].x), 0.5f);
        EXPECT_FLOAT_EQ(fan.vertices[n].u0, fan.vertices[n].x + 0.5f);
        EXPECT_FLOAT_EQ(fan.vertices[n].v0, 0.5f - fan.vertices[n].y);
    }
    EXPECT_EQ(fan.vertices[5].x, fan.vertices[1].x);
    EXPECT_EQ(fan.vertices[5].y, fan.vertices[1].y);
    EXPECT_EQ(fan.state.stages[0].texture, blur->GetTarget());
    EXPECT_TRUE(fan.state.alphaBlend);
    EXPECT_EQ(fan.state.srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(fan.state.destBlend, kBlendInvSrcAlpha);
    EXPECT_FALSE(fan.state.zBuffer);
    EXPECT_EQ(fan.state.projection, OrthoMatrix(1, 1, 1, -1));
    // The camera's matrices are back for whatever draws next.
    EXPECT_NE(m_device.GetCachedProjection(), OrthoMatrix(1, 1, 1, -1));
}

TEST_F(ImageModifiersTest, MercureRipplesTheSceneImageOnItsGrid) {
    auto small = MakeAs<CMercure>("Mercure", {{"GridSize", "2"}});
    // A GridSize of 2 is raised to 4 instead of being refused, while one too large for the grid is
    // an Init error.
    EXPECT_EQ(small->GetGridSize(), 4);

    auto mercure = MakeAs<CMercure>("Mercure", {{"GridSize", "10"}, {"Variant", "1"}});
    const std::vector<RecordedDraw> draws = PlayerFrame(*mercure, 0.25f);
    EXPECT_EQ(TargetsSet(), (std::vector<const CTexture*>{mercure->GetTarget(), nullptr}));
    EXPECT_EQ(ClearFlags(), std::vector<double>{0});
    const RecordedDraw& grid = draws.back();
    // GridSize counts cells: 10 a side make 11 x 11 = 121 vertices and 10 x 10 x 6 = 600 indices.
    EXPECT_EQ(grid.vertices.size(), 121u);
    EXPECT_EQ(grid.indices.size(), 600u);
    EXPECT_EQ(grid.state.stages[0].texture, mercure->GetTarget());
    EXPECT_EQ(grid.state.projection, OrthoMatrix(1, 1, 20, -20));
    EXPECT_FALSE(grid.state.zBuffer);
    // The corner (0.5, 0.5) is at distance 0 from itself: 0.0025 sin(10 * 0.25).
    const RenderVertex& corner = grid.vertices[120];
    EXPECT_FLOAT_EQ(corner.x, 0.5f);
    EXPECT_FLOAT_EQ(corner.v0, 0.0f);
    EXPECT_NEAR(corner.z, 0.0025f * std::sin(2.5f), 1e-6f);
    const RenderVertex& first = grid.vertices[0];
    // The opposite corner (-0.5, -0.5) lies sqrt(2) from the ripple's centre, and that distance is
    // added to the time before the factor 10 is applied.
    EXPECT_NEAR(first.z, 0.0025f * std::sin(10.0f * (0.25f + std::sqrt(2.0f))), 1e-6f);

    // Only Effect 0 ripples; another leaves the scene to the player, drawn on the screen.
    auto idle = MakeAs<CMercure>("Mercure", {{"Effect", "1"}});
    EXPECT_TRUE(Logged("has no Effect 1, it changes nothing"));
    const std::vector<RecordedDraw> plain = PlayerFrame(*idle, 0.25f);
    EXPECT_EQ(CountOn(plain, nullptr), static_cast<int>(plain.size()));
    EXPECT_TRUE(ClearFlags().empty());
}

TEST_F(ImageModifiersTest, CameraFadeWeighsTheOwnViewBySquaredWeightAndAsksForASecondPass) {
    auto fade = MakeAs<CCameraFade>("CameraFade", {{"LifeTime", "2"}, {"TargetCamera", "Side"}});
    // Fetched before the frame, because the fade leaves the target camera current when it ends.
    CCamera* own = m_scene->GetCurrentCamera();
    const std::vector<RecordedDraw> draws = PlayerFrame(*fade, 1.0f);
    EXPECT_TRUE(fade->IsSecondPass());
    EXPECT_EQ(m_scene->GetCurrentCamera(), m_scene->GetCamera("Side"));
    EXPECT_NE(own, m_scene->GetCurrentCamera());
    EXPECT_EQ(TargetsSet(), (std::vector<const CTexture*>{nullptr, fade->GetTarget(), nullptr}));
    EXPECT_EQ(ClearFlags(), std::vector<double>{kClearDepthOnly});

    ASSERT_GE(draws.size(), 3u);
    // The target picture is seen through the target camera, not the scene's own.
    int throughSide = 0;
    for (const RecordedDraw& draw : draws) {
        if (draw.state.renderTarget != fade->GetTarget()) continue;
        EXPECT_EQ(draw.state.view, ViewMatrix({5, 0, 0}, {0, 0, 0}, 0.0f));
        ++throughSide;
    }
    // Without this count the loop above would pass even if nothing had been drawn on the target.
    EXPECT_GT(throughSide, 0);
    const RecordedDraw& last = draws.back();
    // The target's draws sit between the two overlays, so the first is found by stepping back over
    // them. With 3 scene draws in each picture there are 8 in all, and 8 - 2 - 3 = 3 is the draw
    // right after the screen's scene.
    const RecordedDraw& darken = draws[draws.size() - 2 - CountOn(draws, fade->GetTarget())];
    // Half way: a = 127, so the screen keeps 127/255 of itself (its own view times a twice over the
    // two overlays) and takes 128/255 of the target camera's picture.
    for (const RecordedDraw* overlay : {&darken, &last}) {
        EXPECT_EQ(overlay->type, kTriangleStrip);
        for (const RenderVertex& v : overlay->vertices) EXPECT_EQ(v.diffuse, 0x7FFFFFFFu);
        // Screen = texture x (1 - a) + screen x a. The black overlay leaves a times the own view
        // and the second multiplies by a again: with a = 127, a full 255 drops to 63, and the
        // target's picture adds up to 128.
        EXPECT_EQ(overlay->state.srcBlend, kBlendInvSrcAlpha);
        EXPECT_EQ(overlay->state.destBlend, kBlendSrcAlpha);
        // The weight comes from the vertex colour alone, so the alpha of either texture cannot
        // change it.
        EXPECT_EQ(overlay->state.stages[0].alphaOp, kAlphaOpSelectArg1);
        EXPECT_EQ(overlay->state.stages[0].alphaArg1, kAlphaArgDiffuse);
        EXPECT_EQ(overlay->state.projection, OrthoMatrix(1, 1, 1, -1));
        EXPECT_EQ(overlay->state.renderTarget, nullptr);
    }
    EXPECT_EQ(darken.state.stages[0].texture, fade->GetOverlay());
    EXPECT_EQ(last.state.stages[0].texture, fade->GetTarget());
    EXPECT_EQ(fade->GetOverlay()->GetName(), "black.png");
    EXPECT_EQ(fade->GetOverlay()->GetAlphaMapName(), "white.png");

    // The next frame's first step clears the flag again.
    At(1.5f);
    // Only the first step is run, which shows that the flag is cleared there and not in Tick.
    fade->TickPre(TestFrame());
    EXPECT_FALSE(fade->IsSecondPass());
}

TEST_F(ImageModifiersTest, FocalDepthSplitsTheSceneAtMiddleAndLeavesTheFarTestOff) {
    m_device.SetNearPlane(1.0f);
    m_device.SetFarPlane(1000.0f);
    auto focal = MakeAs<CFocalDepth>("FocalDepth", {{"Middle", "50"}, {"TextureSize", "128"}});
    At(0.5f);
    m_device.ResetLog();
    // The player's draw is left out on purpose: the far part and the quad that shows it both
    // belong to this step.
    focal->TickPre(TestFrame());
    const std::vector<RecordedDraw> background = m_device.Draws();
    EXPECT_EQ(TargetsSet(), (std::vector<const CTexture*>{focal->GetTarget(), nullptr}));
    EXPECT_EQ(ClearFlags(), std::vector<double>{0});
    ASSERT_GE(background.size(), 2u);
    // The far part was drawn with the near plane at Middle, the scene's own near test off.
    EXPECT_FLOAT_EQ(m_device.GetNearPlane(), 1.0f);
    // Middle becomes the far plane for the player's draw, which then adds only the near part over
    // the quad.
    EXPECT_FLOAT_EQ(m_device.GetFarPlane(), 50.0f);
    EXPECT_TRUE(m_scene->nearPlaneTest);
    EXPECT_FALSE(m_scene->farPlaneTest);
    const RecordedDraw& quad = background.back();
    EXPECT_EQ(quad.state.stages[0].texture, focal->GetTarget());
    EXPECT_EQ(quad.state.renderTarget, nullptr);
    EXPECT_FALSE(quad.state.zBuffer);
    EXPECT_FALSE(quad.state.lighting);
    EXPECT_FALSE(quad.state.alphaBlend);
    EXPECT_EQ(quad.state.projection, OrthoMatrix(1, 1, 1, -1));
    EXPECT_TRUE(m_device.GetState().zBuffer) << "the scene player's depth test is back for its own draw";

    focal->Tick(TestFrame());
    EXPECT_FLOAT_EQ(m_device.GetNearPlane(), 1.0f);
    // Tick puts back the far plane that was set before the first step.
    EXPECT_FLOAT_EQ(m_device.GetFarPlane(), 1000.0f);
    EXPECT_FALSE(m_scene->farPlaneTest) << "left off once it has run";
}

TEST_F(ImageModifiersTest, ReleaseGivesTheTargetsAndBuffersBack) {
    const int before = m_device.GetTextureCount();
    m_device.ResetLog();
    {
        OwnedModifier<> lens = Make("LensDeform", {});
        OwnedModifier<> mercure = Make("Mercure", {});
        OwnedModifier<> fade = Make("CameraFade", {{"LifeTime", "2"}, {"TargetCamera", "Side"}});
        // One target for each of the three modifiers, plus CameraFade's overlay.
        EXPECT_EQ(m_device.GetTextureCount(), before + 4);
        EXPECT_EQ(m_device.CountCalls("CreateVertexBuffer"), 2);
    }
    // The modifiers are released when the block ends, but textures may wait in the deferred queue,
    // so the count is compared only after it is flushed.
    m_device.FlushDeferredReleases();
    EXPECT_EQ(m_device.GetTextureCount(), before);
}

}  // namespace
