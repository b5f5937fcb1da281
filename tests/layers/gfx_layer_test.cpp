// The graphic layer on the recording device: placement, alpha, states, the nine effects, shared textures.
#include "layers/gfx_layer.h"

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "layer_fixture.h"
#include "render/texture.h"

namespace {

using GfxLayerTest = LayerTest;

// Runs the layer on a recording device and checks the vertices and render states of each tick's
// draws instead of pixels. A test sets parameters as name and value strings, ticks the layer at
// times in seconds and compares the draws with values derived from its envelope. The envelope
// level i climbs from 0 to 1 while rising, stays at 1 while stable and drops back to 0 while
// falling. Tests of the fall first tick the layer in its stable phase. The later tests cover
// parameter errors, shared dynamic textures and creation by script name.
const ParamList kPicture = {{"Texture", "pic.png"}};

// Appends to a copy, so the shared list stays as it is and the texture is set before the test's
// own parameters.
ParamList With(ParamList params) {
    ParamList all = kPicture;
    all.insert(all.end(), params.begin(), params.end());
    return all;
}

TEST_F(GfxLayerTest, StableQuadFillsTheScreenAndTheDeviceIsLeftAsFound) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}}));
    // Saved before the tick, because the layer switches to an orthographic projection for its draw
    // and has to put both matrices back.
    const Matrix16 projection = m_device.GetCachedProjection(), view = m_device.GetCachedView();

    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& draw = draws[0];
    EXPECT_EQ(draw.type, kTriangleStrip);
    LayerBounds b = BoundsOf(draw.vertices);
    EXPECT_FLOAT_EQ(b.minX, -0.5f);
    EXPECT_FLOAT_EQ(b.maxX, 0.5f);
    EXPECT_FLOAT_EQ(b.minY, -0.5f);
    EXPECT_FLOAT_EQ(b.maxY, 0.5f);
    // Opaque white leaves the texture's colour and alpha unchanged under the modulate operations
    // checked below.
    for (const RenderVertex& v : draw.vertices) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    // Blended: texture alpha x vertex alpha, source alpha over inverse source alpha, in screen units.
    EXPECT_TRUE(draw.state.alphaBlend);
    EXPECT_FALSE(draw.state.lighting);
    EXPECT_FALSE(draw.state.zBuffer);
    EXPECT_EQ(draw.state.stages[0].alphaOp, kAlphaOpModulate);
    EXPECT_EQ(draw.state.stages[0].alphaArg1, kAlphaArgTexture);
    EXPECT_EQ(draw.state.stages[0].alphaArg2, kAlphaArgDiffuse);
    EXPECT_EQ(draw.state.srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(draw.state.destBlend, kBlendInvSrcAlpha);
    EXPECT_EQ(draw.state.stages[0].colorOp, kColorOpModulate);
    EXPECT_EQ(draw.state.stages[0].texture, layer->GetTexture());
    EXPECT_EQ(draw.state.projection, OrthoMatrix(1, 1, 1, -1));

    // draw.state holds what was set at the moment of the draw; GetState shows what remains after
    // the tick.
    EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable);
    EXPECT_FALSE(m_device.GetState().alphaBlend);
    EXPECT_EQ(m_device.GetCachedProjection(), projection);
    EXPECT_EQ(m_device.GetCachedView(), view);
}

// One row of the placement table. Falling rows list a stable-phase tick before the checked one,
// while the others get by with a single tick.
struct PlacementCase {
    const char* what;
    ParamList params;
    std::vector<float> times;  // ticks; the last one is checked
    LayerBounds expected;
};

TEST_F(GfxLayerTest, ScaleAndOffsetAreAppliedTwiceWithStartAndEndValuesWeightedByOneMinusIntensity) {
    // In the first row each x goes through x * 2 + 0.1 twice: -0.5 becomes -0.9 and then -1.7, and
    // 0.5 becomes 1.1 and then 2.3. Start and end amounts count once, weighted by 1 - i; start
    // amounts are added and end amounts subtracted. YScaleStart 2 at i = 0.25 gives 1 + 2 * 0.75 =
    // 2.5, so y reaches 1.25, and YOffsetEnd 0.4 at i = 0.5 moves the quad by -0.2.
    const PlacementCase cases[] = {
        {"double application", {{"StableTime", "5"}, {"XScale", "2"}, {"XOffset", "0.1"}}, {1.0f},
         {-1.7f, 2.3f, -0.5f, 0.5f}},
        {"rising with XOffsetStart, i = 0.5", {{"RisingTime", "1"}, {"StableTime", "1"}, {"XOffsetStart", "0.5"}},
         {0.5f}, {-0.25f, 0.75f, -0.5f, 0.5f}},
        {"rising with YScaleStart, i = 0.25", {{"RisingTime", "1"}, {"StableTime", "1"}, {"YScaleStart", "2"}},
         {0.25f}, {-0.5f, 0.5f, -1.25f, 1.25f}},
        {"falling with XScaleEnd, i = 0.5", {{"StableTime", "1"}, {"FallingTime", "1"}, {"XScaleEnd", "1"}},
         {0.5f, 1.5f}, {-0.25f, 0.25f, -0.5f, 0.5f}},
        {"falling with YOffsetEnd, i = 0.5", {{"StableTime", "1"}, {"FallingTime", "1"}, {"YOffsetEnd", "0.4"}},
         {0.5f, 1.5f}, {-0.5f, 0.5f, -0.7f, 0.3f}},
    };
    for (const PlacementCase& c : cases) {
        auto layer = Make<CGfxLayer>(With(c.params));
        std::vector<RecordedDraw> draws;
        for (float t : c.times) draws = TickAt(*layer, {t});
        ASSERT_EQ(draws.size(), 1u) << c.what;
        LayerBounds b = BoundsOf(draws[0].vertices);
        EXPECT_NEAR(b.minX, c.expected.minX, 1e-4) << c.what;
        EXPECT_NEAR(b.maxX, c.expected.maxX, 1e-4) << c.what;
        EXPECT_NEAR(b.minY, c.expected.minY, 1e-4) << c.what;
        EXPECT_NEAR(b.maxY, c.expected.maxY, 1e-4) << c.what;
    }
}

TEST_F(GfxLayerTest, ScintilleTakesARandomAmountOffTheAlpha) {
    auto steady = Make<CGfxLayer>(With({{"StableTime", "10"}, {"Intensity", "0.5"}}));
    // 255 * 0.5 = 127.5 is cut to 127, and without Scintille it must be the same at every tick.
    for (float t : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(AlphaOf(TickAt(*steady, {t}).at(0).vertices[0]), 127);

    auto flicker = Make<CGfxLayer>(With({{"StableTime", "10"}, {"Scintille", "255"}}));
    int lowest = 255, highest = 0;
    for (int frame = 1; frame < 400; ++frame) {
        int alpha = AlphaOf(TickAt(*flicker, {frame / kStepsPerSecond}).at(0).vertices[0]);
        lowest = std::min(lowest, alpha);
        highest = std::max(highest, alpha);
    }
    // The amount is random, so the limits are loose: 399 draws only have to come near both ends of
    // the range.
    EXPECT_LT(lowest, 30);
    EXPECT_GT(highest, 225);
}

TEST_F(GfxLayerTest, AlphaTypeOneLightsTheQuadWithAGreyMaterial) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}, {"AlphaType", "1"}, {"Intensity", "0.5"}}));
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 1u);
    const RecordedState& state = draws[0].state;
    EXPECT_TRUE(state.lighting);
    EXPECT_EQ(state.srcBlend, kBlendOne);
    EXPECT_EQ(state.destBlend, kBlendOne);
    // Index 0 stays at 1 while indices 1 to 3 carry the intensity. The layer is dimmed through its
    // lit colour, which is why the vertex alpha can be 0 here.
    EXPECT_FLOAT_EQ(state.material.emissive[0], 1.0f);
    for (int channel = 1; channel < 4; ++channel) {
        EXPECT_FLOAT_EQ(state.material.diffuse[channel], 0.5f);
        EXPECT_FLOAT_EQ(state.material.emissive[channel], 0.5f);
    }
    for (const RenderVertex& v : draws[0].vertices) EXPECT_EQ(AlphaOf(v), 0);
    EXPECT_FALSE(m_device.GetState().lighting);
}

TEST_F(GfxLayerTest, AlphaTypeTwoAddsTheDoubledTextureAlpha) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}, {"AlphaType", "2"}}));
    const RecordedState state = TickAt(*layer, {1.0f}).at(0).state;
    // Both arguments are the texture, so its alpha is added to itself and saturates: 0.3 becomes
    // 0.6, and 0.5 or more becomes fully opaque.
    EXPECT_EQ(state.stages[0].alphaOp, kAlphaOpAdd);
    EXPECT_EQ(state.stages[0].alphaArg1, kAlphaArgTexture);
    EXPECT_EQ(state.stages[0].alphaArg2, kAlphaArgTexture);
    EXPECT_EQ(state.srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(state.destBlend, kBlendOne);
    EXPECT_TRUE(state.alphaBlend);
}

TEST_F(GfxLayerTest, BilinearNoSamplesWithPointsForThisLayerOnly) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}, {"Bilinear", "No"}}));
    // Point sampling shows in the recorded draw and filtering is on again afterwards, so the
    // setting does not reach the next layer.
    EXPECT_FALSE(TickAt(*layer, {1.0f}).at(0).state.stages[0].filtering);
    EXPECT_TRUE(m_device.GetState().stages[0].filtering);
}

// One row of the alpha table; alpha is the byte expected, within 1, in the first vertex of the
// last draw.
struct AlphaCase {
    const char* what;
    ParamList params;
    std::vector<float> times;
    int alpha;
};

TEST_F(GfxLayerTest, EachEffectGivesItsOwnVertexAlpha) {
    // Rising 1 s, stable 1 s, falling 1 s; Intensity 0.5.
    const ParamList envelope = {{"RisingTime", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}, {"Intensity", "0.5"}};
    // The fall starts at 2 s and lasts 1 s, so 2.5 s is half way down.
    const float tau = 2.5f;  // falling, i = 0.5
    const float a = std::sin(2 * tau) * std::sin(tau);
    // Plain at i = 0.25 gives 255 * 0.25 * 0.5, cut to 31. Fade in its fall leaves i out and stays
    // at 127. For swing, a is about -0.574, so (127.5 - 36.7) * 0.5 gives 45.
    const AlphaCase cases[] = {
        {"plain, rising i = 0.25", {{"Effect", "0"}}, {0.25f}, static_cast<int>(255 * 0.25f * 0.5f)},
        {"fade, rising i = 0.5", {{"Effect", "1"}}, {0.5f}, static_cast<int>(0.5f * 0.5f * 255)},
        {"fade keeps its alpha while falling", {{"Effect", "1"}}, {1.5f, 2.5f}, static_cast<int>(255 * 0.5f)},
        {"throw, rising i = 0.5", {{"Effect", "3"}}, {0.5f}, static_cast<int>(0.5f * 0.5f * 255)},
        {"throw is opaque while falling", {{"Effect", "3"}}, {1.5f, 2.5f}, 255},
        {"swing", {{"Effect", "5"}}, {1.5f, tau},
         static_cast<int>((255 * 0.5f - 0.5f * std::fabs(128 * a)) * 0.5f)},
        {"vibrate keeps the template's opaque white", {{"Effect", "6"}}, {0.5f}, 255},
    };
    for (const AlphaCase& c : cases) {
        ParamList params = With(envelope);
        params.insert(params.end(), c.params.begin(), c.params.end());
        auto layer = Make<CGfxLayer>(params);
        std::vector<RecordedDraw> draws;
        for (float t : c.times) draws = TickAt(*layer, {t});
        ASSERT_FALSE(draws.empty()) << c.what;
        EXPECT_NEAR(AlphaOf(draws.back().vertices[0]), c.alpha, 1) << c.what;
    }
}

TEST_F(GfxLayerTest, FadeKeepsItsAlphaWhileFallingAndEasesIntoItsExit) {
    auto layer = Make<CGfxLayer>(With({{"Effect", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}, {"XOffsetEnd", "1"}}));
    TickAt(*layer, {0.5f});
    auto early = TickAt(*layer, {1.05f});  // w = 0.05, eased by sin(pi / 4)
    LayerBounds b = BoundsOf(early[0].vertices);
    // The end offset is subtracted, so the centre lies at -0.05 * 0.707 = -0.035 here and at -0.5
    // half way through the fall, where the easing no longer holds it back.
    EXPECT_NEAR((b.minX + b.maxX) / 2, -0.05f * std::sin(3.14159265f / 4), 1e-3);
    EXPECT_EQ(AlphaOf(early[0].vertices[0]), 255);
    auto later = TickAt(*layer, {1.5f});  // w = 0.5, fully eased
    b = BoundsOf(later[0].vertices);
    EXPECT_NEAR((b.minX + b.maxX) / 2, -0.5f, 1e-3);
    EXPECT_EQ(AlphaOf(later[0].vertices[0]), 255);
}

// Unlike the plain fall, which moves against the end offset, a throw moves towards it and arrives
// at +1. It is already on its way during the rising and stable phases.
TEST_F(GfxLayerTest, ThrowDriftsTowardsItsEndOffsetThenFollowsAParabolaToIt) {
    const ParamList params = With({{"Effect", "3"}, {"RisingTime", "1"}, {"StableTime", "2"}, {"FallingTime", "1"},
                                   {"YOffsetEnd", "1"}});
    auto centreY = [](const std::vector<RecordedDraw>& draws) {
        LayerBounds b = BoundsOf(draws.at(0).vertices);
        return (b.minY + b.maxY) / 2;
    };
    // A second layer thrown elsewhere, drawn in between, must not disturb the first.
    auto layer = Make<CGfxLayer>(params);
    auto other = Make<CGfxLayer>(With({{"Effect", "3"}, {"StableTime", "2"}, {"FallingTime", "2"}, {"YOffsetEnd", "-3"}}));
    std::vector<std::pair<float, float>> heights;
    for (float t : {0.5f, 1.5f, 2.5f, 3.0f, 3.5f, 4.0f}) {
        heights.emplace_back(t, centreY(TickAt(*layer, {t})));
        TickAt(*other, {t});
    }
    // The drift has run for 3 s of the layer's 4 s at 1.15 times the even pace, towards an end
    // offset of 1.
    EXPECT_NEAR(heights[3].second, 3.0f * 1.15f / 4.0f, 1e-3);  // 0.8625 at the end of the stable phase
    // The fall follows s + w * (1 - s - h) + h * w * w from s = 0.8625, which ends at 1 for any h.
    // This h makes the curve pass through 1 - 0.27 * 0.1375 = 0.9629 at w = 0.5.
    const float h = (2.0f * (1.0f + 0.8625f) - 4.0f * (1.0f - 0.27f * 0.1375f));  // -0.1265
    EXPECT_NEAR(h, -0.1265f, 1e-4);
    EXPECT_NEAR(heights[4].second, 0.8625f + 0.5f * (0.1375f - h) + h * 0.25f, 1e-3);
    EXPECT_NEAR(heights[5].second, 1.0f, 1e-3);
    // Covers 0.5, 1.5, 2.5 and 3 s, where the height must keep growing; the fall is checked by
    // value above.
    for (size_t n = 1; n < 4; ++n) EXPECT_GT(heights[n].second, heights[n - 1].second);
}

TEST_F(GfxLayerTest, CopiesShareOneFallingDecisionAndTheirPlacement) {
    struct Case {
        const char* effect;
        size_t copies;
    } cases[] = {{"4", 10}, {"8", 6}};
    for (const Case& c : cases) {
        auto layer = Make<CGfxLayer>(With({{"Effect", c.effect}, {"StableTime", "1"}, {"FallingTime", "1"},
                                           {"XOffsetEnd", "0.3"}}));
        // After this stable tick, the tick at 1.5 s is half way through the fall. Every copy drawn
        // in it must be centred at -0.3 * 0.5 = -0.15, which fails if drawing one copy alters the
        // phase or placement of the next.
        TickAt(*layer, {0.5f});
        auto draws = TickAt(*layer, {1.5f});
        ASSERT_EQ(draws.size(), c.copies) << "effect " << c.effect;
        for (size_t k = 0; k < draws.size(); ++k) {
            LayerBounds b = BoundsOf(draws[k].vertices);
            EXPECT_NEAR((b.minX + b.maxX) / 2, -0.15f, 1e-4) << "effect " << c.effect << " copy " << k;
            // Effect 8 also sets its copies apart in depth, from z = 0 for the first to -2.5 for
            // the sixth.
            if (c.copies == 6) {
                EXPECT_FLOAT_EQ(draws[k].vertices[0].z, -0.5f * k);
            }
        }
    }
}

TEST_F(GfxLayerTest, ShatterDrawsItsGridWholeUntilTheFallThenSpinsTheTrianglesApart) {
    auto layer = Make<CGfxLayer>(With({{"Effect", "2"}, {"AlphaType", "1"}, {"StableTime", "1"}, {"FallingTime", "2"}}));
    auto before = TickAt(*layer, {0.5f});
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].vertices.size(), static_cast<size_t>(CGfxLayer::kGridVertexCount));
    EXPECT_EQ(before[0].primitives, CGfxLayer::kGridTriangleCount);
    LayerBounds grid = BoundsOf(before[0].vertices);
    EXPECT_FLOAT_EQ(grid.minX, -1.0f);
    // The right edge lies past 1 because the width is 31 steps of 1/15 from -1, where a symmetric
    // grid would take 30.
    EXPECT_NEAR(grid.maxX, 1.0f + 1.0f / 15.0f, 1e-5);
    for (const RenderVertex& v : before[0].vertices) ASSERT_EQ(v.z, 0.0f);
    // Scaled by three in perspective, not in screen units.
    EXPECT_FLOAT_EQ(before[0].state.world[0], 3.0f);
    EXPECT_NE(before[0].state.projection, OrthoMatrix(1, 1, 1, -1));
    // Spinning triangles turn their backs to the viewer, and culling would make those vanish.
    EXPECT_EQ(before[0].state.cull, kCullNone);

    auto during = TickAt(*layer, {2.5f});
    ASSERT_EQ(during.size(), 1u);
    // Counts vertices that have left the plane. Half is enough, since a spinning corner may pass
    // through z = 0 at this moment.
    int lifted = 0;
    for (const RenderVertex& v : during[0].vertices) lifted += std::fabs(v.z) > 1e-3f;
    EXPECT_GT(lifted, CGfxLayer::kGridVertexCount / 2);
    // Each triangle turns about its own centre, lifted off the plane by 0.01 t^4 (t = 1.5 into the fall).
    const float lift = 0.01f * std::pow(1.5f, 4.0f);
    // Turning about the centre keeps lengths, so each corner's squared distance must be its flat
    // squared distance plus the squared lift, whatever the angle. The lift here is 0.01 * 5.0625,
    // about 0.051.
    for (int n : {0, 100, 1921}) {
        const RenderVertex* built = &before[0].vertices[3 * n];
        const RenderVertex* moved = &during[0].vertices[3 * n];
        float cx = (built[0].x + built[1].x + built[2].x) / 3, cy = (built[0].y + built[1].y + built[2].y) / 3;
        for (int k = 0; k < 3; ++k) {
            float before2 = std::pow(built[k].x - cx, 2.0f) + std::pow(built[k].y - cy, 2.0f) + lift * lift;
            float after2 = std::pow(moved[k].x - cx, 2.0f) + std::pow(moved[k].y - cy, 2.0f) + std::pow(moved[k].z, 2.0f);
            EXPECT_NEAR(after2, before2, 1e-5) << "triangle " << n;
        }
    }
}

TEST_F(GfxLayerTest, ShatterChosenAfterInitDrawsNothingInsteadOfAMissingGrid) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}}));
    // Init ran while another effect was set, so no grid was built; the tick has to cope with that
    // and draw nothing.
    layer->SetParam("Effect", "2");
    EXPECT_TRUE(TickAt(*layer, {1.0f}).empty());
}

TEST_F(GfxLayerTest, GlitchStretchesTheQuadNowAndThen) {
    auto layer = Make<CGfxLayer>(With({{"Effect", "7"}, {"StableTime", "100"}, {"XScale", "0.5"}}));
    int stretched = 0;
    float widest = 0;
    for (int frame = 1; frame <= 5000; ++frame) {
        LayerBounds b = BoundsOf(TickAt(*layer, {frame / kStepsPerSecond}).at(0).vertices);
        float width = b.maxX - b.minX;
        widest = std::max(widest, width);
        // XScale 0.5 is applied twice, so the resting width is 0.25; the limit of 0.26 leaves room
        // for rounding only.
        stretched += width > 0.26f;
    }
    // About one frame in fifty starts a glitch that lasts 0.1 s (ten frames here), stretching up to six times.
    EXPECT_GT(stretched, 300);
    // With about 50 waiting frames and 10 stretched ones per glitch, 5000 frames give roughly 830
    // stretched ones. The limits lie far on both sides because the starts are random.
    EXPECT_LT(stretched, 2500);
    EXPECT_LE(widest, 0.25f * 6.0f + 1e-3f);
    EXPECT_GT(widest, 0.25f * 4.0f);
}

TEST_F(GfxLayerTest, UnknownEffectDrawsNothingAndSaysSo) {
    auto layer = Make<CGfxLayer>(With({{"StableTime", "10"}, {"Effect", "9"}}));
    EXPECT_TRUE(TickAt(*layer, {1.0f}).empty());
    EXPECT_TRUE(Logged("has no Effect 9"));
    // The refusal is decided at each tick, so the same layer draws again once its effect is a
    // known one.
    layer->SetParam("Effect", "0");
    EXPECT_EQ(TickAt(*layer, {2.0f}).size(), 1u);
}

TEST_F(GfxLayerTest, UndeclaredParameterListsTheDeclaredNames) {
    std::unique_ptr<CLayer> layer(CLayerFactory::Get().Create(&m_device, "GFXLayer"));
    layer->SetLocation("intro.txt(12)");
    layer->SetName("title");
    try {
        // Parameter names match by exact case, so this fails although Texture is declared.
        layer->SetParam("texture", "pic.png");
        FAIL() << "no error";
    } catch (const CUserException& error) {
        const std::string message = error.GetMessage();
        // rfind from position 0 can only match at the start, which makes this a prefix test.
        EXPECT_EQ(message.rfind("Layer [Near intro.txt(12) - CGfxLayer - title]\r\nCould not find Parameter [texture]", 0), 0u);
        for (const char* name : {" - Texture\r\n", " - PastilleScaleY\r\n", " - DynaName\r\n", " - StartTime\r\n"}) {
            EXPECT_NE(message.find(name), std::string::npos) << name;
        }
    }
}

TEST_F(GfxLayerTest, LayersNamingOneDynamicTextureShareItAndOutliveItsMaker) {
    const ParamList params = With({{"StableTime", "10"}, {"DynaEffect", "Plasma"}, {"DynaName", "swirl"}});
    auto maker = Make<CGfxLayer>(params);
    auto user = Make<CGfxLayer>(params);
    ASSERT_NE(maker->GetTexture(), nullptr);
    // The layer initialised first creates the texture under its DynaName; the second finds that
    // name taken and uses the same object without becoming its maker.
    EXPECT_TRUE(maker->CreatedDynamicTexture());
    EXPECT_FALSE(user->CreatedDynamicTexture());
    EXPECT_EQ(user->GetTexture(), maker->GetTexture());
    EXPECT_NE(maker->GetTexture()->GetDynamicEffect(), nullptr);
    EXPECT_EQ(m_device.FindDynamicTexture("swirl"), maker->GetTexture());

    // The layer that only found it leaves it alive.
    auto third = Make<CGfxLayer>(params);
    third->Release();
    EXPECT_EQ(m_device.FindDynamicTexture("swirl"), maker->GetTexture());

    // Once its maker is gone, the other layer draws without it instead of through a freed texture.
    maker->Release();
    // Releases are deferred, so the name is looked up only after the pending ones have been
    // carried out.
    m_device.FlushDeferredReleases();
    EXPECT_EQ(m_device.FindDynamicTexture("swirl"), nullptr);
    auto draws = TickAt(*user, {1.0f});
    ASSERT_EQ(draws.size(), 1u);
    // The surviving layer still issues its draw, but with no texture bound to the stage.
    EXPECT_EQ(draws[0].state.stages[0].texture, nullptr);
    user->Release();
}

TEST_F(GfxLayerTest, ExtraParametersTuneTheDynamicEffect) {
    // Built by hand instead of through Make, because Init itself is the call expected to throw.
    auto layer = std::make_unique<CGfxLayer>(&m_device);
    for (const auto& [name, value] : With({{"StableTime", "10"}, {"DynaEffect", "Water"}, {"DynaName", "pond"}}))
        layer->SetParam(name, value);
    // The unknown name is accepted here and rejected only in Init, so a wrong extra parameter
    // shows up later than a wrong ordinary one.
    layer->AddExtraParam("NoSuchWaterParam", "1");
    EXPECT_THROW(layer->Init(), CUserException);
    layer->Release();
}

TEST_F(GfxLayerTest, TheLayerFactoryMakesBothLayersByTheirScriptNames) {
    const struct {
        const char* scriptName;
        const char* className;
    } rows[] = {{"GFXLayer", "CGfxLayer"}, {"Flash", "CFlash"}};
    for (const auto& row : rows) {
        std::unique_ptr<CLayer> layer(CLayerFactory::Get().Create(&m_device, row.scriptName));
        EXPECT_STREQ(layer->GetClassName(), row.className);
    }
    // Script names are matched by exact case: GFXLayer exists, while this spelling, closer to the
    // class name, is refused with an exception.
    EXPECT_THROW(CLayerFactory::Get().Create(&m_device, "GfxLayer"), CUserException);
}

}  // namespace
