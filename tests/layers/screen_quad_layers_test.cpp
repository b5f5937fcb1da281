// The screen-quad layers on the recording device: state sets, draw counts, textures, bounded counts.
#include <cmath>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "layer_fixture.h"
#include "layers/envelope_layer.h"
#include "layers/focal_gfx.h"
#include "layers/line_layer.h"
#include "layers/parasites_layer.h"
#include "layers/ray_layer.h"
#include "render/texture.h"

namespace {

ParamList PicturesOf(const std::string& scriptName) {
    if (scriptName == "FocalGFX") return {{"BlurryMap", "pic.png"}, {"OrigMap", "pic.png"}};
    return {{"Texture", "pic.png"}};
}

class ScreenQuadLayerTest : public LayerTest {
protected:
    // Created through the factory by script name, as a CREATE event does.
    // The layer's pictures come first, so the case's own parameters can replace them.
    OwnedLayer<CEnvelopeLayer> MakeNamed(const std::string& scriptName, const ParamList& caseParams) {
        ParamList params = PicturesOf(scriptName);
        params.insert(params.end(), caseParams.begin(), caseParams.end());
        CLayer* made = CLayerFactory::Get().Create(&m_device, nullptr, scriptName);
        auto* layer = dynamic_cast<CEnvelopeLayer*>(made);
        EXPECT_NE(layer, nullptr) << scriptName;
        OwnedLayer<CEnvelopeLayer> owned(layer);
        owned->SetLocation("test.txt(1)");
        for (const auto& [name, value] : params) owned->SetParam(name, value);
        At(0.0f);
        owned->Init();
        return owned;
    }

    // The end of every layer's drawing: stage 0 alpha off, lighting and blending off, matrices back.
    void ExpectDeviceLeftAsFound(const Matrix16& projection, const Matrix16& view, const char* what) {
        EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable) << what;
        EXPECT_FALSE(m_device.GetState().alphaBlend) << what;
        EXPECT_FALSE(m_device.GetState().lighting) << what;
        EXPECT_EQ(m_device.GetCachedProjection(), projection) << what;
        EXPECT_EQ(m_device.GetCachedView(), view) << what;
    }
};

struct FamilyCase {
    const char* scriptName;
    ParamList params;
    float time;
    size_t draws;
    bool lighting;
    BlendFactor srcBlend, destBlend;
    bool ortho;  // screen units; otherwise the layer's own camera
};

TEST_F(ScreenQuadLayerTest, EachLayerDrawsItsQuadsWithItsStatesAndRestoresTheDevice) {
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
    };
    for (const FamilyCase& c : cases) {
        std::string what = std::string(c.scriptName) + " " + std::to_string(c.params.size()) + " params at " +
                           std::to_string(c.time);
        auto layer = MakeNamed(c.scriptName, c.params);
        const Matrix16 projection = m_device.GetCachedProjection(), view = m_device.GetCachedView();
        auto draws = TickAt(*layer, {c.time});
        ASSERT_EQ(draws.size(), c.draws) << what;
        for (const RecordedDraw& draw : draws) {
            EXPECT_EQ(draw.type, kTriangleStrip) << what;
            EXPECT_EQ(draw.vertices.size(), 4u) << what;
            EXPECT_TRUE(draw.state.alphaBlend) << what;
            EXPECT_FALSE(draw.state.zBuffer) << what;
            EXPECT_EQ(draw.state.lighting, c.lighting) << what;
            EXPECT_EQ(draw.state.srcBlend, c.srcBlend) << what;
            EXPECT_EQ(draw.state.destBlend, c.destBlend) << what;
            EXPECT_EQ(draw.state.projection == OrthoMatrix(1, 1, 1, -1), c.ortho) << what;
        }
        ExpectDeviceLeftAsFound(projection, view, what.c_str());
    }
}

TEST_F(ScreenQuadLayerTest, DefaultNamesKeepTheLayersDeletedOnExpiry) {
    const std::pair<const char*, const char*> names[] = {
        {"LineLayer", "Gfx Layer ["}, {"RayLayer", "Ray Layer ["}, {"ParasitesLayer", "Parasites Layer ["},
        {"FocalGFX", ""}};
    for (const auto& [scriptName, prefix] : names) {
        auto layer = MakeNamed(scriptName, {});
        EXPECT_EQ(layer->GetName().rfind(prefix, 0), 0u) << scriptName;
        if (*prefix == '\0') {
            EXPECT_TRUE(layer->GetName().empty()) << scriptName;
        }
        EXPECT_TRUE(layer->IsAutoDelete()) << scriptName;
    }
}

TEST_F(ScreenQuadLayerTest, EveryParameterIsAcceptedIncludingThoseWithoutEffect) {
    const std::pair<const char*, std::vector<const char*>> declared[] = {
        {"FocalGFX", {"BlurryMap", "AlphaMap", "OrigMap", "XScale", "YScale"}},
        {"LineLayer", {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "XOffsetDelta", "YOffsetDelta",
                       "XScaleDelta", "YScaleDelta", "NBLines", "Tracking", "Sens", "IntensityMax"}},
        {"RayLayer", {"AlphaTexture", "Texture", "XOffset", "YOffset", "XScale", "YScale", "IntensityEffect", "AlphaType", "Effect"}},
        {"ParasitesLayer", {"AlphaType", "AlphaTexture", "Texture", "Effect", "XOffset", "YOffset", "XScale", "YScale",
                            "EffectIntensity", "Intensity"}},
    };
    for (const auto& [scriptName, params] : declared) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, nullptr, scriptName));
        for (const char* name : params) EXPECT_TRUE(layer->SetParam(name, "1")) << scriptName << " " << name;
        EXPECT_THROW(layer->SetParam("NoSuchParameter", "1"), CUserException) << scriptName;
    }
}

TEST_F(ScreenQuadLayerTest, FocalGfxCrossesFromTheBlurredPictureToTheOpaqueSharpOne) {
    auto layer = Make<CFocalGFX>({{"RisingTime", "1"}, {"StableTime", "1"}, {"BlurryMap", "pic.png"},
                                  {"AlphaMap", "pic_alpha.png"}, {"OrigMap", "pic.png"}, {"XScale", "2"}});
    EXPECT_EQ(layer->GetBlurredTexture()->GetAlphaMapName(), "pic_alpha.png");
    EXPECT_EQ(layer->GetSharpTexture()->GetAlphaMapName(), "white.jpg");

    auto draws = TickAt(*layer, {0.5f});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.stages[0].texture, layer->GetBlurredTexture());
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 254);  // sin(0.505 pi) x 255
    EXPECT_EQ(draws[1].state.stages[0].texture, layer->GetSharpTexture());
    EXPECT_EQ(AlphaOf(draws[1].vertices[0]), 72);
    // Inset quad with the scale applied and no offset.
    LayerBounds b = BoundsOf(draws[1].vertices);
    EXPECT_FLOAT_EQ(b.minX, -1.0f);
    EXPECT_FLOAT_EQ(b.maxY, 0.5f);
    EXPECT_FLOAT_EQ(draws[1].vertices[0].u0, 0.998f);

    draws = TickAt(*layer, {1.5f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].state.stages[0].texture, layer->GetSharpTexture());
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 254);  // 0.7 x 364.28572 just short of 255
}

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
            centreX += v.x / 4.0f;
            EXPECT_NEAR(v.z, 0.0f, 1e-5);
        }
        EXPECT_NEAR(centreX, 0.3f, 1e-4);
    }
}

TEST_F(ScreenQuadLayerTest, ParasitesEffectTwoScrollsOnePictureHeightEveryFifthOfASecond) {
    auto layer = Make<CParasitesLayer>({{"StableTime", "5"}, {"Texture", "pic.png"}, {"Effect", "2"}});
    auto draws = TickAt(*layer, {0.1f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0].vertices[0].v0, 1.5f, 1e-4);
    EXPECT_NEAR(draws[0].vertices[1].v0, 0.5f, 1e-4);
    draws = TickAt(*layer, {0.2f});
    const float v = draws[0].vertices[1].v0;
    EXPECT_NEAR(v, std::round(v), 1e-3);
}

// Counts from the script: none draws nothing, more than a layer can hold is refused before anything is allocated.
TEST_F(ScreenQuadLayerTest, ScriptCountsAreBounded) {
    for (const char* count : {"0", "-7"}) {
        for (const char* sens : {"0", "1"}) {
            auto layer = MakeNamed("LineLayer", {{"StableTime", "5"}, {"NBLines", count}, {"Sens", sens}});
            EXPECT_TRUE(TickAt(*layer, {1.0f}).empty()) << count << " sens " << sens;
        }
    }
    OwnedLayer<CLayer> huge(CLayerFactory::Get().Create(&m_device, nullptr, "LineLayer"));
    huge->SetLocation("test.txt(1)");
    huge->SetParam("Texture", "pic.png");
    huge->SetParam("NBLines", "2000000000");
    try {
        huge->Init();
        ADD_FAILURE() << "NBLines 2000000000 accepted";
    } catch (const CUserException& error) {
        EXPECT_NE(error.GetMessage().find("CLineLayer"), std::string::npos) << error.GetMessage();
        EXPECT_NE(error.GetMessage().find("NBLines 2000000000"), std::string::npos) << error.GetMessage();
    }
}

}  // namespace
