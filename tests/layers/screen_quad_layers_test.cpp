// The screen-quad layers on the recording device: state sets, draw counts, textures, bounded counts.
#include <cmath>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "layer_fixture.h"
#include "layers/anim_gfx_layer.h"
#include "layers/envelope_layer.h"
#include "layers/focal_gfx.h"
#include "layers/gfx_slider.h"
#include "layers/infinite_zoom.h"
#include "layers/line_layer.h"
#include "layers/parasites_layer.h"
#include "layers/ray_layer.h"
#include "render/texture.h"

namespace {

// Gives each script name the pictures its layer takes. FocalGFX reads BlurryMap and OrigMap
// instead of Texture, InfiniteZoom gets a comma-separated list of six, and AnimGFXLayer gets as
// many alpha maps as pictures because its Init throws when the two counts differ. Any other name
// falls through to a single Texture.
ParamList PicturesOf(const std::string& scriptName) {
    if (scriptName == "FocalGFX") return {{"BlurryMap", "pic.png"}, {"OrigMap", "pic.png"}};
    if (scriptName == "InfiniteZoom") return {{"Texture", "pic.png,pic.png,pic.png,pic.png,pic.png,pic.png"}};
    if (scriptName == "AnimGFXLayer") return {{"Texture", "pic.png,pic.png,pic.png"}, {"AlphaTexture", "pic_alpha.png,pic_alpha.png,pic_alpha.png"}};
    return {{"Texture", "pic.png"}};
}

// Fixture for layers made by script name. MakeNamed returns a layer that is already initialised,
// and ExpectDeviceLeftAsFound checks the recording device after a tick. Tests that expect Init to
// throw create their layer straight from the factory instead, so that they can wrap Init in their
// own try block.
class ScreenQuadLayerTest : public LayerTest {
protected:
    // Created through the factory by script name, as a CREATE event does.
    // The layer's pictures come first, so the case's own parameters can replace them.
    OwnedLayer<CEnvelopeLayer> MakeNamed(const std::string& scriptName, const ParamList& caseParams) {
        ParamList params = PicturesOf(scriptName);
        params.insert(params.end(), caseParams.begin(), caseParams.end());
        CLayer* made = CLayerFactory::Get().Create(&m_device, scriptName);
        // A layer that does not derive from CEnvelopeLayer comes out of this cast as null, and the
        // check below reports it with its script name.
        auto* layer = dynamic_cast<CEnvelopeLayer*>(made);
        EXPECT_NE(layer, nullptr) << scriptName;
        OwnedLayer<CEnvelopeLayer> owned(layer);
        owned->SetLocation("test.txt(1)");
        // Parameters are applied in list order and all of them before Init, because Init is where
        // a layer judges them together, for instance the number of pictures against the number of
        // alpha maps.
        for (const auto& [name, value] : params) owned->SetParam(name, value);
        At(0.0f);
        owned->Init();
        return owned;
    }

    // The end of every layer's drawing: stage 0 alpha off, lighting and blending off, matrices back.
    void ExpectDeviceLeftAsFound(const Matrix16& projection, const Matrix16& view, const char* what) {
        // These first three are fixed values that must hold after drawing, whatever the state was
        // before. The two matrices below are compared with copies that the caller took before the
        // tick.
        EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable) << what;
        EXPECT_FALSE(m_device.GetState().alphaBlend) << what;
        EXPECT_FALSE(m_device.GetState().lighting) << what;
        EXPECT_EQ(m_device.GetCachedProjection(), projection) << what;
        EXPECT_EQ(m_device.GetCachedView(), view) << what;
    }
};

// One row of the table: the parameters laid over those of PicturesOf, the time of the single tick,
// and what every draw of that tick must show. With draws at 0 the per-draw fields are not looked
// at, and only the state left on the device is checked.
struct FamilyCase {
    const char* scriptName;
    ParamList params;
    float time;
    size_t draws;
    bool lighting;
    BlendFactor srcBlend, destBlend;
    bool ortho;  // screen units; otherwise the layer's own camera
};

// Runs each row on a fresh layer with one tick, then checks the number of draws, the state
// recorded with each draw and the state left on the device. The device is shared by all rows, so a
// layer that leaves something switched on can also disturb the rows after it.
TEST_F(ScreenQuadLayerTest, EachLayerDrawsItsQuadsWithItsStatesAndRestoresTheDevice) {
    // Some counts follow from the parameters: LineLayer with Sens 1 draws one bar more than
    // NBLines, so 4 gives 5, and SplineLayer draws NbSpline times TrailLenght quads, so 2 x 3
    // gives 6. AlphaType 1 goes with lighting on and additive blending; RayLayer is additive
    // without it too, so there only the lighting differs.
    const FamilyCase cases[] = {
        {"FocalGFX", {{"StableTime", "5"}, {"OrigMap", "pic.png"}}, 1.0f, 1, false, kBlendSrcAlpha, kBlendInvSrcAlpha, true},
        {"FocalGFX", {{"RisingTime", "1"}, {"StableTime", "5"}}, 0.5f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, true},
        {"FocalGFX", {{"RisingTime", "1"}, {"StableTime", "5"}}, 0.2f, 1, false, kBlendSrcAlpha, kBlendInvSrcAlpha, true},
        {"LineLayer", {{"StableTime", "5"}, {"Texture", "pic.png"}}, 1.0f, 32, false, kBlendSrcAlpha, kBlendInvSrcAlpha, false},
        {"LineLayer", {{"StableTime", "5"}, {"NBLines", "4"}, {"Sens", "1"}}, 1.0f, 5, false, kBlendSrcAlpha, kBlendInvSrcAlpha, false},
        {"RayLayer", {{"StableTime", "5"}}, 1.0f, 10, false, kBlendOne, kBlendOne, false},
        {"RayLayer", {{"StableTime", "5"}, {"AlphaType", "1"}}, 1.0f, 10, true, kBlendOne, kBlendOne, false},
        {"RayLayer", {{"StableTime", "5"}, {"Effect", "1"}}, 1.0f, 0, false, kBlendOne, kBlendOne, false},
        {"ParasitesLayer", {{"StableTime", "5"}}, 1.0f, 1, false, kBlendSrcAlpha, kBlendInvSrcAlpha, true},
        {"ParasitesLayer", {{"StableTime", "5"}, {"AlphaType", "1"}, {"Effect", "1"}}, 1.0f, 1, true, kBlendOne, kBlendOne, true},
        {"InfiniteZoom", {{"StableTime", "5"}}, 1.0f, 4, false, kBlendSrcAlpha, kBlendInvSrcAlpha, false},
        {"InfiniteZoom", {{"StableTime", "5"}, {"Effect", "1"}, {"AlphaType", "1"}}, 1.0f, 3, true, kBlendOne, kBlendOne, false},
        {"AnimGFXLayer", {{"StableTime", "5"}}, 1.0f, 1, false, kBlendSrcAlpha, kBlendInvSrcAlpha, true},
        {"SplineLayer", {{"StableTime", "5"}}, 1.0f, 8 * 64, false, kBlendSrcAlpha, kBlendInvSrcAlpha, false},
        {"SplineLayer", {{"StableTime", "5"}, {"NbSpline", "2"}, {"TrailLenght", "3"}, {"AlphaType", "1"}}, 1.0f, 6, true, kBlendOne, kBlendOne, false},
        {"CerclesLayer", {{"StableTime", "5"}, {"NBCercles", "4"}}, 1.0f, 4, false, kBlendSrcAlpha, kBlendInvSrcAlpha, false},
    };
    for (const FamilyCase& c : cases) {
        std::string what = std::string(c.scriptName) + " " + std::to_string(c.params.size()) + " params at " +
                           std::to_string(c.time);
        auto layer = MakeNamed(c.scriptName, c.params);
        // Taken after Init and before the tick, so the comparison at the end of the row covers
        // what drawing changed and nothing that Init did.
        const Matrix16 projection = m_device.GetCachedProjection(), view = m_device.GetCachedView();
        auto draws = TickAt(*layer, {c.time});
        // A wrong count ends the whole test, since the checks below assume the expected set of
        // draws. Those use EXPECT, so one row can report several wrong states.
        ASSERT_EQ(draws.size(), c.draws) << what;
        for (const RecordedDraw& draw : draws) {
            EXPECT_EQ(draw.type, kTriangleStrip) << what;
            EXPECT_EQ(draw.vertices.size(), 4u) << what;
            EXPECT_TRUE(draw.state.alphaBlend) << what;
            EXPECT_FALSE(draw.state.zBuffer) << what;
            EXPECT_EQ(draw.state.lighting, c.lighting) << what;
            EXPECT_EQ(draw.state.srcBlend, c.srcBlend) << what;
            EXPECT_EQ(draw.state.destBlend, c.destBlend) << what;
            // Checked in both directions: a row with ortho false fails if its layer draws with the
            // screen matrix, just as a row with ortho true fails if it does not.
            EXPECT_EQ(draw.state.projection == OrthoMatrix(1, 1, 1, -1), c.ortho) << what;
        }
        ExpectDeviceLeftAsFound(projection, view, what.c_str());
    }
}

// Each layer is made with no name of its own, so GetName shows the default. Only the part up to
// the opening bracket is compared, which leaves the rest of the name free to vary.
TEST_F(ScreenQuadLayerTest, DefaultNamesKeepTheLayersDeletedOnExpiry) {
    const std::pair<const char*, const char*> names[] = {
        {"LineLayer", "Gfx Layer ["}, {"RayLayer", "Ray Layer ["}, {"ParasitesLayer", "Parasites Layer ["},
        {"FocalGFX", ""}, {"InfiniteZoom", "InfiniteZoom Gfx Layer ["}, {"AnimGFXLayer", "Anim Gfx Layer ["},
        {"SplineLayer", "Spline Layer ["}, {"CerclesLayer", "Cercles Layer ["}};
    for (const auto& [scriptName, prefix] : names) {
        auto layer = MakeNamed(scriptName, {});
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test. An empty prefix matches every name, hence the stricter check below for
        // that case.
        EXPECT_EQ(layer->GetName().rfind(prefix, 0), 0u) << scriptName;
        if (*prefix == '\0') {
            EXPECT_TRUE(layer->GetName().empty()) << scriptName;
        }
        EXPECT_TRUE(layer->IsAutoDelete()) << scriptName;
    }
}

// SetParam must return true for each declared name and throw CUserException for an unknown one.
// Init is never called, so the value 1 can stand for a texture name as well as for a number, and
// nothing here says that a parameter changes the drawing.
TEST_F(ScreenQuadLayerTest, EveryParameterIsAcceptedIncludingThoseWithoutEffect) {
    const std::pair<const char*, std::vector<const char*>> declared[] = {
        {"FocalGFX", {"BlurryMap", "AlphaMap", "OrigMap", "XScale", "YScale"}},
        {"LineLayer", {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "XOffsetDelta", "YOffsetDelta",
                       "XScaleDelta", "YScaleDelta", "NBLines", "Tracking", "Sens", "IntensityMax"}},
        {"RayLayer", {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "IntensityEffect", "AlphaType", "Effect"}},
        {"ParasitesLayer", {"AlphaType", "AlphaTexture", "Texture", "Effect", "XOffset", "YOffset", "XScale", "YScale",
                            "EffectIntensity", "Intensity"}},
        {"InfiniteZoom", {"Effect", "AlphaType", "AlphaTexture", "Texture", "XOffset", "YOffset", "XOffsetStart", "YOffsetStart",
                          "XOffsetEnd", "YOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd", "YScaleEnd", "XScale",
                          "YScale", "SpeedAnim", "Rotate", "Scintille", "Vibration"}},
        {"AnimGFXLayer", {"Effect", "AlphaType", "AlphaTexture", "Texture", "XOffset", "YOffset", "XOffsetStart", "YOffsetStart",
                          "XOffsetEnd", "YOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd", "YScaleEnd", "XScale",
                          "YScale", "SpeedAnim", "Scintille", "Vibration", "AnimDuringFade", "FadeOutOff"}},
        {"DynaTexture", {"TextureName"}},
        {"SplineLayer", {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "Effect", "AlphaType", "Intensity",
                         "NbSpline", "TrailLenght", "AmplitudeX", "AmplitudeY", "AmplitudeZ"}},
        {"GFXSlider", {"Texture", "AlphaTexture", "TextureSlide", "TextureSlideAlpha", "XOffset", "YOffset", "XScale",
                       "YScale", "Width", "Height", "SlideLenght", "SlideMaxSeg", "SlideStart", "SlideEnd", "Effect",
                       "Vibration"}},
        {"CerclesLayer", {"NBCercles", "AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "Speed", "Ecart",
                          "Length", "During"}},
    };
    for (const auto& [scriptName, params] : declared) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, scriptName));
        // The names are matched as spelled, including TrailLenght and SlideLenght. Correcting the
        // spelling in a layer would break this test and the scripts that use the name.
        for (const char* name : params) EXPECT_TRUE(layer->SetParam(name, "1")) << scriptName << " " << name;
        EXPECT_THROW(layer->SetParam("NoSuchParameter", "1"), CUserException) << scriptName;
    }
}

// Follows one layer through its rise of one second and into its stable second. Both pictures are
// drawn during the later part of the rise, and the sharp one alone once the rise is over.
TEST_F(ScreenQuadLayerTest, FocalGfxCrossesFromTheBlurredPictureToTheOpaqueSharpOne) {
    auto layer = Make<CFocalGFX>({{"RisingTime", "1"}, {"StableTime", "1"}, {"BlurryMap", "pic.png"},
                                  {"AlphaMap", "pic_alpha.png"}, {"OrigMap", "pic.png"}, {"XScale", "2"}});
    // AlphaMap belongs to the blurred picture only. The sharp one gets white.jpg as its alpha map,
    // so its opacity comes from the vertex alpha checked below.
    EXPECT_EQ(layer->GetBlurredTexture()->GetAlphaMapName(), "pic_alpha.png");
    EXPECT_EQ(layer->GetSharpTexture()->GetAlphaMapName(), "white.jpg");

    auto draws = TickAt(*layer, {0.5f});
    ASSERT_EQ(draws.size(), 2u);
    // Order matters here: the sharp picture comes second because it is blended over the blurred
    // one.
    EXPECT_EQ(draws[0].state.stages[0].texture, layer->GetBlurredTexture());
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 254);  // sin(0.505 pi) x 255
    EXPECT_EQ(draws[1].state.stages[0].texture, layer->GetSharpTexture());
    // 72 is 0.2 x 364.28572 = 72.86 with the fraction cut off, which fits a ramp that starts 0.3
    // into the rise and reaches 255 after another 0.7. It also agrees with the table above, where
    // the same layer makes one draw at 0.2 and two at 0.5.
    EXPECT_EQ(AlphaOf(draws[1].vertices[0]), 72);
    // Inset quad with the scale applied and no offset.
    LayerBounds b = BoundsOf(draws[1].vertices);
    // A half-width of 0.5 times XScale 2 gives 1. YScale is not set, so the half-height below
    // stays 0.5.
    EXPECT_FLOAT_EQ(b.minX, -1.0f);
    EXPECT_FLOAT_EQ(b.maxY, 0.5f);
    EXPECT_FLOAT_EQ(draws[1].vertices[0].u0, 0.998f);

    draws = TickAt(*layer, {1.5f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].state.stages[0].texture, layer->GetSharpTexture());
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 254);  // 0.7 x 364.28572 just short of 255
}

// NBLines 4 gives five bars with their centres at 0, 0.25, 0.5, 0.75 and 1. The step is 1/4 and
// each bar is 0.3 high, so neighbours overlap by 0.05: the first runs from -0.15 to 0.15 and the
// second starts at 0.10.
TEST_F(ScreenQuadLayerTest, StackedLinesAreEvenlySpacedBars) {
    auto layer = Make<CLineLayer>({{"StableTime", "5"}, {"Texture", "pic.png"}, {"Sens", "1"}, {"NBLines", "4"}, {"Tracking", "0.1"}});
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 5u);
    for (size_t k = 0; k < draws.size(); ++k) {
        LayerBounds b = BoundsOf(draws[k].vertices);
        EXPECT_NEAR(b.maxY - b.minY, 0.3f, 1e-5) << k;
        EXPECT_NEAR(b.minY, -0.15f + 0.25f * static_cast<float>(k), 1e-5) << k;
        EXPECT_FLOAT_EQ(b.minX, -1.0f);
        EXPECT_LE(AlphaOf(draws[k].vertices[0]), 255);
    }
}

TEST_F(ScreenQuadLayerTest, RaysAddLightAndFaceTheCamera) {
    auto layer = Make<CRayLayer>({{"StableTime", "5"}, {"Texture", "pic.png"}, {"XOffset", "0.3"}});
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 10u);
    for (const RecordedDraw& draw : draws) {
        EXPECT_FALSE(draw.state.zWrite);
        EXPECT_EQ(draw.state.cull, kCullNone);
        // Every byte of the colour carries the brightness: grey over the additive blend.
        uint32_t c = draw.vertices[0].diffuse;
        EXPECT_EQ(c >> 24, c & 0xFF);
        // The burst is centred on the offset, in the plane facing the camera.
        float centreX = 0.0f;
        for (const RenderVertex& v : draw.vertices) {
            // Each of the four corners adds a quarter of its x, which gives the quad's centre. A
            // quad turned about its own centre keeps that mean, so the check holds for every ray
            // whatever its angle.
            centreX += v.x / 4.0f;
            EXPECT_NEAR(v.z, 0.0f, 1e-5);
        }
        EXPECT_NEAR(centreX, 0.3f, 1e-4);
    }
}

// One picture height in 0.2 s means half a height at 0.1 s, which is why the two v coordinates
// there are 1.5 and 0.5, still one whole picture apart.
TEST_F(ScreenQuadLayerTest, ParasitesEffectTwoScrollsOnePictureHeightEveryFifthOfASecond) {
    auto layer = Make<CParasitesLayer>({{"StableTime", "5"}, {"Texture", "pic.png"}, {"Effect", "2"}});
    auto draws = TickAt(*layer, {0.1f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0].vertices[0].v0, 1.5f, 1e-4);
    EXPECT_NEAR(draws[0].vertices[1].v0, 0.5f, 1e-4);
    draws = TickAt(*layer, {0.2f});
    const float v = draws[0].vertices[1].v0;
    // Only the distance to the nearest whole number is tested, so a layer may let v run on to 1 or
    // wrap it back to 0.
    EXPECT_NEAR(v, std::round(v), 1e-3);
}

// Six pictures are loaded but only four are drawn at a time. The layer is ticked forward in small
// steps because the test follows its passage from rising to stable and then the growth of the
// images.
TEST_F(ScreenQuadLayerTest, InfiniteZoomStartsTheStableZoomAtTwiceTheRestSizeAndMovesOnPastTheView) {
    auto layer = Make<CInfiniteZoom>({{"RisingTime", "1"}, {"StableTime", "10"}, {"SpeedAnim", "1"},
                                      {"Texture", "pic.png,pic.png,pic.png,pic.png,pic.png,pic.png"}});
    ASSERT_EQ(layer->GetTextures().size(), 6u);
    // The draws of this tick are dropped. It puts the layer at the end of its rise, so that the
    // next tick, at 1.0, is the one that enters the stable phase.
    TickAt(*layer, {0.99f});
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 4u);
    // Rest half-heights 10, 5, 2.5, 1.25 (with the slight squeeze), doubled.
    EXPECT_NEAR(BoundsOf(draws[0].vertices).maxY, 20.0f, 1e-3);
    EXPECT_NEAR(BoundsOf(draws[1].vertices).maxY, 10.01f, 1e-2);
    // Growing: image 0 leaves once past 26, and the window stops at the last five.
    for (float t = 1.0f; t < 6.0f; t += 0.25f) draws = TickAt(*layer, {t});
    // Here draws holds the last tick of the loop, at 5.75. The step of 0.25 is exact in binary, so
    // the times do not drift and the loop runs twenty times.
    EXPECT_EQ(draws.size(), 4u);
    EXPECT_GT(BoundsOf(draws.back().vertices).maxY, 0.0f);
}

// With SpeedAnim 0.5 a picture is still shown at the exact end of its half second: 0.5 gives image
// 0 and 0.52 gives image 1. After the third picture the sequence starts again, so 1.6 shows image
// 0. The moments must stay in rising order, as one layer is ticked through all of them.
TEST_F(ScreenQuadLayerTest, AnimGfxShowsEachPictureForSpeedAnimSecondsInTurn) {
    auto layer = Make<CAnimGfxLayer>({{"StableTime", "10"}, {"SpeedAnim", "0.5"},
                                      {"Texture", "pic.png,pic_alpha.png,white.jpg"},
                                      {"AlphaTexture", "pic_alpha.png,pic_alpha.png,pic_alpha.png"}});
    const std::vector<CTexture*>& textures = layer->GetTextures();
    ASSERT_EQ(textures.size(), 3u);
    struct Moment {
        float time;
        int image;
    } moments[] = {{0.3f, 0}, {0.5f, 0}, {0.52f, 1}, {1.0f, 1}, {1.04f, 2}, {1.6f, 0}};
    for (const Moment& m : moments) {
        auto draws = TickAt(*layer, {m.time});
        ASSERT_EQ(draws.size(), 1u) << m.time;
        // The picture is recognised by its texture pointer, so the three file names above have to
        // differ for the check to tell them apart.
        EXPECT_EQ(draws[0].state.stages[0].texture, textures[m.image]) << m.time;
    }
}

TEST_F(ScreenQuadLayerTest, AnimGfxNeedsOneAlphaMapPerPicture) {
    // Made straight from the factory, because MakeNamed would add the three alpha maps of
    // PicturesOf and the mismatch wanted here would be another one.
    OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, "AnimGFXLayer"));
    // The name is set because the error message quotes it in brackets; the default name would not
    // match the text expected below.
    layer->SetName("flip");
    layer->SetParam("Texture", "pic.png,pic.png");
    try {
        layer->Init();
        // Reached only if Init returns normally. It records the failure without leaving the test,
        // and an exception of another type passes the handler below and fails the test as well.
        ADD_FAILURE() << "two pictures without alpha maps accepted";
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "Must have the same number of maps and alphamaps in [flip] (2 front and 0 alpha)");
    }
}

TEST_F(ScreenQuadLayerTest, DynaTextureMustNameARegisteredDynamicTexture) {
    OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, "DynaTexture"));
    // Any text is accepted at this point. The name is looked up in Init, which is therefore the
    // call that throws.
    layer->SetParam("TextureName", "nowhere");
    try {
        layer->Init();
        ADD_FAILURE() << "an unknown dynamic texture accepted";
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "CDynaTexModifier: Cannot find texture [nowhere]");
    }
}

// A ring's radius is Speed x time + Ecart x index, and its alpha falls in a straight line to 0 at
// During. At 0.25 the four radii are 0.25, 0.75, 1.25 and 1.75; the first gives (1 - 0.125) x 255
// = 223 and the last (1 - 0.875) x 255 = 31, both cut to whole numbers.
TEST_F(ScreenQuadLayerTest, CerclesGrowEcartApartAndRestartPastDuring) {
    auto layer = MakeNamed("CerclesLayer", {{"StableTime", "10"}, {"NBCercles", "4"}, {"Speed", "1"}, {"Ecart", "0.5"},
                                            {"During", "2"}});
    auto draws = TickAt(*layer, {0.25f});
    ASSERT_EQ(draws.size(), 4u);
    for (size_t k = 0; k < draws.size(); ++k) {
        float r = 0.25f + 0.5f * static_cast<float>(k);
        EXPECT_NEAR(BoundsOf(draws[k].vertices).maxX, r + 1.0f, 1e-4) << k;
        EXPECT_EQ(AlphaOf(draws[k].vertices[0]), static_cast<int>((1.0f - r / 2.0f) * 255.0f)) << k;
    }
    // At 0.6 the fourth ring (r 2.1) passes During: it and the later rings start again from the front.
    draws = TickAt(*layer, {0.6f});
    // The first ring has not reached During, so it goes on growing: radius 0.6, plus the 1 that
    // the quad extends beyond it.
    EXPECT_NEAR(BoundsOf(draws[0].vertices).maxX, 1.6f, 1e-4);
    // The restarted ring loses the elapsed time but keeps its place in the row: 3 x 0.5 = 1.5
    // where it would have been 2.1.
    EXPECT_NEAR(BoundsOf(draws[3].vertices).maxX, 1.0f + 1.5f, 1e-4);
}

// Goes through the phases in order: the fade-in, the picture alone, the sweep between SlideStart
// and SlideEnd, and the picture alone again. SlideStart and SlideEnd count from the same zero as
// the tick times and not from the end of the rise, so 2.0 is exactly halfway.
TEST_F(ScreenQuadLayerTest, GfxSliderSweepsItsFrontAcrossTheColumns) {
    const ParamList slide = {{"Texture", "pic.png"}, {"TextureSlide", "pic.png"}, {"RisingTime", "0.5"}, {"StableTime", "10"},
                             {"SlideStart", "1"}, {"SlideEnd", "3"}, {"Width", "40"}, {"Height", "4"}, {"Effect", "0"}};
    auto layer = Make<CGfxSlider>(slide);
    auto draws = TickAt(*layer, {0.25f});
    ASSERT_EQ(draws.size(), 1u);  // rising: the picture fading in
    // Halfway through a rise of 0.5 s: 127.5 cut to 127.
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 127);
    EXPECT_TRUE(draws[0].state.alphaBlend);
    EXPECT_EQ(TickAt(*layer, {0.8f}).size(), 1u);  // stable, before the slide: the picture alone

    draws = TickAt(*layer, {2.0f});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FALSE(draws[0].state.alphaBlend);  // the picture, opaque
    const RecordedDraw& grid = draws[1];
    EXPECT_EQ(grid.state.destBlend, kBlendOne);
    EXPECT_EQ(grid.state.stages[0].texture, layer->GetSlideTexture());
    // A grid of 40 by 4 cells has one more vertex than cells in each direction, and each cell
    // takes two triangles, hence six indices.
    ASSERT_EQ(grid.vertices.size(), 41u * 5u);
    ASSERT_EQ(grid.indices.size(), 6u * 40u * 4u);
    // The front is at column 20: a fading tail behind it, an opaque band of two ahead, nothing beyond.
    const std::pair<int, int> columns[] = {{10, 0}, {19, 204}, {20, 229}, {21, 255}, {22, 255}, {23, 0}, {40, 0}};
    for (const auto& [column, alpha] : columns) {
        // Vertices are stored row by row with 41 to a row, so this reads the middle one of the
        // five rows. The tail loses a tenth of full alpha per column: 255 at column 21, 229 at 20,
        // 204 at 19, and nothing left by column 10.
        EXPECT_EQ(AlphaOf(grid.vertices[2 * 41 + column]), alpha) << column;
    }
    // Past SlideEnd the sweep grid is no longer drawn.
    EXPECT_EQ(TickAt(*layer, {3.5f}).size(), 1u);
}

// With Effect 1 the picture itself is drawn as a grid whose vertices turn opaque once the front
// has passed. No RisingTime is set, so the grid is invisible until the slide begins and fully
// white after it ends.
TEST_F(ScreenQuadLayerTest, GfxSliderRevealsThePictureBehindTheFrontWithEffectOne) {
    auto layer = Make<CGfxSlider>({{"Texture", "pic.png"}, {"TextureSlide", "pic.png"}, {"StableTime", "10"},
                                   {"SlideStart", "1"}, {"SlideEnd", "3"}, {"Width", "40"}, {"Height", "4"},
                                   {"Effect", "1"}});
    auto draws = TickAt(*layer, {0.5f});
    ASSERT_EQ(draws.size(), 1u);  // the reveal grid, still transparent black
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0u);
    EXPECT_EQ(draws[0].state.stages[0].texture, layer->GetBaseTexture());
    draws = TickAt(*layer, {2.0f});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 255);   // revealed behind the front
    // Indices below 41 lie in the first row, so 30 is column 30, while the front at 2.0 stands at
    // column 20 of 40.
    EXPECT_EQ(AlphaOf(draws[0].vertices[30]), 0);    // not yet reached
    EXPECT_EQ(draws[1].state.stages[0].texture, layer->GetSlideTexture());
    draws = TickAt(*layer, {4.0f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(ScreenQuadLayerTest, GfxSliderRefusesEffectsAndGridsItCannotMake) {
    // Besides zero and negative sizes there are two that are too large: 1000 by 1000 would need
    // over a million vertices, and 2147483647 is the largest 32-bit int, so adding the extra
    // column before checking the bound would overflow.
    const ParamList refused[] = {
        {{"Effect", "2"}}, {{"Effect", "-1"}}, {{"Width", "0"}}, {{"Height", "-4"}}, {{"Width", "1000"}, {"Height", "1000"}},
        {{"Width", "2147483647"}},
    };
    for (const ParamList& params : refused) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, "GFXSlider"));
        layer->SetParam("Texture", "pic.png");
        for (const auto& [name, value] : params) layer->SetParam(name, value);
        try {
            layer->Init();
            ADD_FAILURE() << params[0].first << " " << params[0].second << " accepted";
        } catch (const CUserException& error) {
            // The first parameter of a row decides which message is expected, so it has to be the
            // one being refused. A bad Height must also give the message that mentions Width.
            if (params[0].first == "Effect") {
                EXPECT_EQ(error.GetMessage(), "CGfxSlider : No effects over 1");
            } else {
                EXPECT_NE(error.GetMessage().find("Width"), std::string::npos) << error.GetMessage();
            }
        }
    }
}

// The first parameter is the count under test: it is printed on failure, and for the refused cases
// it is searched for in the error text. Helper parameters go after it.
struct CountCase {
    const char* scriptName;
    ParamList params;
};

// Counts from the script: none draws nothing, more than a layer can hold is refused before anything is allocated.
TEST_F(ScreenQuadLayerTest, ScriptCountsAreBounded) {
    // Sens 1 has its own zero case because it draws one bar more than NBLines for a positive
    // count; with 0 it must draw none instead of one.
    const CountCase none[] = {
        {"LineLayer", {{"NBLines", "0"}}},         {"LineLayer", {{"NBLines", "-7"}, {"Sens", "1"}}},
        {"LineLayer", {{"NBLines", "0"}, {"Sens", "1"}}},
        {"SplineLayer", {{"NbSpline", "0"}}},      {"SplineLayer", {{"TrailLenght", "-3"}}},
        {"CerclesLayer", {{"NBCercles", "0"}}},    {"CerclesLayer", {{"NBCercles", "-1"}}},
        {"InfiniteZoom", {{"Texture", ""}}},       {"AnimGFXLayer", {{"Texture", ""}, {"AlphaTexture", ""}}},
    };
    for (const CountCase& c : none) {
        ParamList params = c.params;
        // Keeps the layer in its stable phase at 1.0, so that an empty tick is due to the count
        // and not to a layer that has already ended.
        params.emplace_back("StableTime", "5");
        auto layer = MakeNamed(c.scriptName, params);
        EXPECT_TRUE(TickAt(*layer, {1.0f}).empty()) << c.scriptName << " " << c.params[0].second;
    }

    // Either 60000 would be a far smaller number alone, but the product is 3,600,000,000, more
    // than a signed 32-bit int holds. A bound tested on a product of plain ints could miss it.
    const CountCase huge[] = {
        {"LineLayer", {{"NBLines", "2000000000"}}},
        {"SplineLayer", {{"NbSpline", "2000000000"}}},
        {"SplineLayer", {{"NbSpline", "60000"}, {"TrailLenght", "60000"}}},
        {"CerclesLayer", {{"NBCercles", "99999999"}}},
    };
    for (const CountCase& c : huge) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, c.scriptName));
        layer->SetLocation("test.txt(1)");
        // A valid picture is supplied so that the count is the only thing left for Init to object
        // to.
        layer->SetParam("Texture", "pic.png");
        for (const auto& [name, value] : c.params) layer->SetParam(name, value);
        try {
            layer->Init();
            ADD_FAILURE() << c.scriptName << " accepted " << c.params[0].second;
        } catch (const CUserException& error) {
            EXPECT_NE(error.GetMessage().find(layer->GetClassName()), std::string::npos) << error.GetMessage();
            // The message must hold the parameter and its value with one space between them, such
            // as NbSpline 60000. For the row with two counts only the first is looked for.
            EXPECT_NE(error.GetMessage().find(c.params[0].first + " " + c.params[0].second), std::string::npos)
                << error.GetMessage();
        }
    }
}

}  // namespace
