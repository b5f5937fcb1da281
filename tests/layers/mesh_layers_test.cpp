// The grid, metaball and particle layers on the recording device: state sets, draws, sound levels, bounded counts.
#include <cmath>
#include <memory>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/sound_system.h"
#include "layer_fixture.h"
#include "layers/envelope_layer.h"
#include "layers/metaball_layer.h"
#include "layers/ondule_gfx_layer.h"
#include "layers/particles_layer.h"
#include "layers/plasma_uv_layer.h"
#include "layers/star_field.h"
#include "layers/water_text_layer.h"
#include "support/recording_audio_layer.h"
#include "support/test_frame.h"

namespace {

// Ties each layer test to a CSoundSystem built over a recording audio layer, so that a test can
// set the music level a layer hears and read the calls it makes. A test builds a layer from name
// and value pairs with Make, runs it at given times with TickAt, and compares the returned draws
// with values worked out from the same formulas. TickAt hands back the draws of the last time
// given: two frames of a one-draw layer still count as one. The device state is read after the
// tick, so it shows what the layer leaves behind.
class MeshLayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // The raw pointer is taken before the move, because CSoundSystem owns the audio layer from
        // then on.
        auto audio = std::make_unique<CRecordingAudioLayer>();
        m_audio = audio.get();
        m_sound = std::make_unique<CSoundSystem>(std::move(audio));
        // The layers get the sound system through this call, so it has to come before a test makes
        // its layer.
        SetPartAudio(m_sound.get());
    }
    void TearDown() override {
        // Detached here because m_sound is destroyed with the fixture, after TearDown, and the
        // parts would otherwise keep a pointer to a dead object.
        SetPartAudio(nullptr);
        LayerTest::TearDown();
    }

    // Both channels at `level` (0..128).
    void SetMusicLevel(uint32_t level) { m_audio->level = level | (level << 16); }

    // Borrowed from m_sound and valid as long as that lives.
    CRecordingAudioLayer* m_audio = nullptr;
    std::unique_ptr<CSoundSystem> m_sound;
};

// Sums absolute heights, so that crests and troughs cannot cancel out and make a disturbed field
// look flat.
float FieldSum(const CWaterTextLayer::HeightField& field) {
    float sum = 0.0f;
    for (float height : field) sum += std::fabs(height);
    return sum;
}

TEST_F(MeshLayerTest, WaterDrawsItsGridWithTheEnvironmentAddedAndResetsStageOne) {
    auto water = Make<CWaterTextLayer>({{"TextureFile", "pic.png"}, {"EnvMapFile", "pic.png"}, {"SoundTrigLevel", "0.5"}});
    auto draws = TickAt(*water, {0.1f});
    ASSERT_EQ(draws.size(), 1u);
    // A grid of 64 by 64 vertices has 63 by 63 cells of two triangles each, which makes 4096
    // vertices and 23814 indices.
    EXPECT_EQ(draws[0].vertices.size(), 64u * 64u);
    EXPECT_EQ(draws[0].indices.size(), 63u * 63u * 6u);
    EXPECT_EQ(draws[0].indices[5], 1u + 64u);  // second triangle of the first cell ends at (1, 1)
    // White with an alpha of 0: the colour leaves the texture unchanged.
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0x00FFFFFFu);
    EXPECT_NEAR(draws[0].vertices.back().x, 16.8f, 1e-4f);
    EXPECT_NEAR(draws[0].vertices.back().y, 12.6f, 1e-4f);
    const DeviceState& state = m_device.GetState();
    // Stage one goes back to modulate with no texture, so a layer drawn afterwards does not pick
    // up the environment map.
    EXPECT_EQ(state.stages[1].colorOp, kColorOpModulate);
    EXPECT_EQ(state.stages[1].texture, nullptr);
    EXPECT_FALSE(state.alphaBlend);
    // The water leaves the camera rolled by half a turn, and the roll is still in place after the
    // tick.
    EXPECT_NEAR(m_device.GetRoll(), 3.14159265f, 1e-5f);
}

TEST_F(MeshLayerTest, WaterPressesTheNextTextMapEveryFrameWhileTheMusicIsLoud) {
    struct Case {
        uint32_t level;
        bool pressed;
    };
    // Levels run to 128, so 80 is 0.625 and passes the trigger of 0.5, while 64 is exactly 0.5 and
    // does not: the level has to be greater than the trigger, not equal to it.
    const Case cases[] = {{80, true}, {64, false}, {0, false}};
    for (const Case& c : cases) {
        SetMusicLevel(c.level);
        // A new layer for each level, so that heights pressed in one case cannot show up in the
        // next.
        auto water = Make<CWaterTextLayer>({{"TextureFile", "pic.png"}, {"EnvMapFile", "pic.png"}, {"TextMapList", "white.jpg"}, {"SoundTrigLevel", "0.5"}});
        ASSERT_EQ(water->TextMapCount(), 1u);
        // Two frames are needed, since the level heard in one frame takes effect in the next.
        TickAt(*water, {0.01f, 0.02f});
        EXPECT_EQ(FieldSum(water->CurrentField()) > 0.0f, c.pressed) << c.level;
        if (c.pressed) {
            // pressed by the second frame, after the first frame heard the music
            EXPECT_NEAR(water->CurrentField()[10 + 10 * 64], 255 * 0.005f, 0.02f);
        }
        // Checked for the quiet cases too: a flat field proves something only if the level was
        // really asked for.
        EXPECT_NE(m_audio->Joined().find("ChannelGetLevel"), std::string::npos);
    }
}

TEST_F(MeshLayerTest, WaterRipplesSpreadAtTheWaterIntervalAndLiftTheSurface) {
    SetMusicLevel(80);
    // The interval of 0.3 lies between the later frames at 0.2 and 0.4, so the first of them must
    // leave the field alone and the second must step it.
    auto water = Make<CWaterTextLayer>({{"TextureFile", "pic.png"}, {"EnvMapFile", "pic.png"}, {"TextMapList", "white.jpg"}, {"SoundTrigLevel", "0.5"}, {"WaterInterval", "0.3"}});
    TickAt(*water, {0.01f, 0.02f});
    // Silence from here on stops further presses, so a later change of the field can come only
    // from the ripples.
    SetMusicLevel(0);
    TickAt(*water, {0.03f});  // presses the map the second frame heard
    // A copy by value. A reference to the layer's field would be compared with itself below and
    // hide any change.
    const CWaterTextLayer::HeightField pressed = water->CurrentField();
    auto draws = TickAt(*water, {0.2f});
    EXPECT_EQ(water->CurrentField(), pressed);  // no step before the interval
    draws = TickAt(*water, {0.4f});
    EXPECT_NE(water->CurrentField(), pressed);
    EXPECT_EQ(water->CurrentField()[0], 0.0f);  // the border stays flat
    ASSERT_EQ(draws.size(), 1u);
    float highest = 0.0f;
    // Absolute values, since a ripple may move the surface to either side of z = 0.
    for (const RenderVertex& vertex : draws[0].vertices) highest = std::max(highest, std::fabs(vertex.z));
    EXPECT_GT(highest, 0.1f);
}

TEST_F(MeshLayerTest, WaterWithoutSoundOrMapsDrawsAFlatSurface) {
    // The sound is taken away before the layer is made, so both its set-up and its frames run
    // without any.
    SetPartAudio(nullptr);
    // A trigger of -1 lies below even a silent level of 0, and an interval of 0 asks for no wait
    // between steps. Neither may disturb the surface when there is no map to press.
    auto water = Make<CWaterTextLayer>({{"TextureFile", "pic.png"}, {"EnvMapFile", "pic.png"}, {"SoundTrigLevel", "-1"}, {"WaterInterval", "0"}});
    auto draws = TickAt(*water, {0.1f, 0.2f});
    ASSERT_EQ(draws.size(), 1u);
    for (const RenderVertex& vertex : draws[0].vertices) ASSERT_EQ(vertex.z, 0.0f);
}

TEST_F(MeshLayerTest, OneMetaballMakesASphereWhereTheFieldCrossesTheThreshold) {
    auto balls = Make<CMetaballLayer>({{"Texture", "pic.png"}, {"NBMeta", "1"}, {"StableTime", "5"}});
    auto draws = TickAt(*balls, {1.0f});
    const auto& surface = balls->SurfaceVertices();
    // Makes sure that the distance check below has vertices to look at; with an empty surface it
    // would pass unnoticed.
    ASSERT_GT(surface.size(), 100u);
    // The sphere's radius is where the field falls to the threshold: 5 - sqrt(0.5), with 0.1 and
    // 0.2 entering as their ratio.
    const float radius = 5.0f - std::sqrt(0.1f / 0.2f);  // about 4.29
    for (const Vector3& vertex : surface) ASSERT_NEAR(Distance(vertex, balls->Centres()[0]), radius, 0.25f);  // linear across cells of 1.125
    // One sprite per surface vertex, then one batch of glows.
    ASSERT_EQ(draws.size(), surface.size() + 1);
    EXPECT_EQ(draws[0].vertices.size(), 4u);
    // Multiplying by 0x01010101 copies a value into all four channels, so 50 becomes 0x32323232,
    // and the 150 of the glows becomes 0x96969696.
    EXPECT_EQ(draws[0].vertices[0].diffuse, 50u * 0x01010101u);
    // The glow batch has the same 768 indices even for one ball, so its spare quads are drawn as
    // well and have to be black under additive blending.
    EXPECT_EQ(draws.back().indices.size(), 768u);
    EXPECT_EQ(draws.back().vertices[0].diffuse, 150u * 0x01010101u);
    EXPECT_EQ(draws.back().vertices[4].diffuse, 0u);  // the unused quads add nothing
    const DeviceState& state = m_device.GetState();
    // The blend factors stay as the last draw set them, while blending itself is switched off
    // again. That is why both can be checked after the frame.
    EXPECT_EQ(state.srcBlend, kBlendOne);
    EXPECT_EQ(state.destBlend, kBlendOne);
    EXPECT_FALSE(state.alphaBlend);
    EXPECT_EQ(state.stages[0].alphaOp, kAlphaOpDisable);
}

TEST_F(MeshLayerTest, MetaballSpritesFaceTheCamera) {
    auto balls = Make<CMetaballLayer>({{"Texture", "pic.png"}, {"NBMeta", "1"}, {"StableTime", "5"}});
    auto draws = TickAt(*balls, {0.7f});
    ASSERT_FALSE(draws.empty());
    const float tau = 0.7f;
    // The camera's place on its path, worked out again for this time: about (22.9, 24.2, 19.3). It
    // has to follow the layer's own path formula, or the right angles below no longer hold.
    const Vector3 eye(30.0f * std::cos(tau), 30.0f * std::cos(0.9f * tau), 30.0f * std::sin(tau));
    const RenderVertex* quad = draws[0].vertices.data();
    // In the sprite's strip, corners 0 and 2 span its width and corners 0 and 1 its height.
    const Vector3 across = Vector3(quad[0].x - quad[2].x, quad[0].y - quad[2].y, quad[0].z - quad[2].z);
    const Vector3 up = Vector3(quad[1].x - quad[0].x, quad[1].y - quad[0].y, quad[1].z - quad[0].z);
    const Vector3 toEye = Normalize(eye);  // the camera looks at the origin: sprites lie in the view plane
    EXPECT_NEAR(Length(across), 1.0f, 1e-4f);
    // A zero dot product means a right angle: neither edge of the sprite leans towards or away
    // from the eye.
    EXPECT_NEAR(std::fabs(Dot(Normalize(across), toEye)), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(Dot(Normalize(up), toEye)), 0.0f, 1e-4f);
}

TEST_F(MeshLayerTest, MetaballCountsAreBounded) {
    struct Case {
        const char* nbMeta;
        size_t glowBatches;
    };
    // Zero and negative counts give no glow batch at all, and 200 balls take four.
    const Case cases[] = {{"0", 0}, {"-4", 0}, {"200", 4}};
    for (const Case& c : cases) {
        auto balls = Make<CMetaballLayer>({{"Texture", "pic.png"}, {"NBMeta", c.nbMeta}, {"StableTime", "5"}});
        auto draws = TickAt(*balls, {1.0f});
        // The surface buffer is fixed in size, so many balls may fill it to the last vertex but
        // never go past it.
        EXPECT_LE(balls->SurfaceVertices().size(), CMetaballLayer::kVertexCapacity) << c.nbMeta;
        EXPECT_EQ(draws.size(), balls->SurfaceVertices().size() + c.glowBatches) << c.nbMeta;
    }
    // Two billion still fits a 32-bit int, so the count itself is refused, not an overflow while
    // reading it. The error comes while the layer is being made, before any frame.
    EXPECT_THROW(Make<CMetaballLayer>({{"Texture", "pic.png"}, {"NBMeta", "2000000000"}}), CUserException);
}

// One row of the grid test. It needs at least one entry in params, because the first one names the
// case in failure messages.
struct GridCase {
    const char* scriptName;
    ParamList params;
    bool lighting;
    BlendFactor srcBlend, destBlend;
};

TEST_F(MeshLayerTest, GridLayersDrawOneIndexedGridWithTheirStatesAndRestoreTheDevice) {
    // PlasmaUVLayer draws its grid even with Effect 7, whereas OnduleGFXLayer draws nothing for a
    // number it does not have. The one row with AlphaType 1 is the one that expects lighting and
    // additive blending.
    const GridCase cases[] = {
        {"OnduleGFXLayer", {{"Effect", "0"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"OnduleGFXLayer", {{"Effect", "1"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"OnduleGFXLayer", {{"Effect", "2"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"OnduleGFXLayer", {{"Effect", "3"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"OnduleGFXLayer", {{"Effect", "4"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"PlasmaUVLayer", {{"Effect", "7"}}, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {"PlasmaUVLayer", {{"AlphaType", "1"}}, true, kBlendOne, kBlendOne},
    };
    for (const GridCase& c : cases) {
        const std::string what = std::string(c.scriptName) + " " + c.params[0].first + " " + c.params[0].second;
        ParamList params = {{"Texture", "pic.png"}, {"StableTime", "5"}};
        params.insert(params.end(), c.params.begin(), c.params.end());
        // Made by script name through the factory, as the rows mix two classes. The cast gives
        // null if a name leads to something that is not an envelope layer, and the next check
        // catches that.
        OwnedLayer<CEnvelopeLayer> layer(dynamic_cast<CEnvelopeLayer*>(CLayerFactory::Get().Create(&m_device, c.scriptName)));
        ASSERT_NE(layer, nullptr) << what;
        layer->SetLocation("test.txt(1)");
        for (const auto& [name, value] : params) EXPECT_TRUE(layer->SetParam(name, value)) << what << " " << name;
        // The clock stands at 0 during Init, so the tick at 1.0 falls inside the five stable
        // seconds.
        At(0.0f);
        layer->Init();
        // Kept from before the tick, to show further down that the layer puts back whatever
        // projection it found.
        const Matrix16 projection = m_device.GetCachedProjection();
        // Clears what Init recorded, so that the counts below belong to this one tick.
        m_device.ResetLog();
        At(1.0f);
        layer->Tick(TestFrame());
        const auto& draws = m_device.Draws();
        ASSERT_EQ(draws.size(), 1u) << what;
        EXPECT_EQ(draws[0].vertices.size(), 64u * 64u) << what;
        EXPECT_EQ(draws[0].indices.size(), 63u * 63u * 6u) << what;
        EXPECT_EQ(m_device.CountCalls("SetMaterial") > 0, c.lighting) << what;  // the lit form carries i in a material
        EXPECT_EQ(m_device.GetState().srcBlend, c.srcBlend) << what;
        EXPECT_EQ(m_device.GetState().destBlend, c.destBlend) << what;
        EXPECT_FALSE(m_device.GetState().alphaBlend) << what;
        EXPECT_FALSE(m_device.GetState().lighting) << what;
        EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable) << what;
        EXPECT_EQ(m_device.GetCachedProjection(), projection) << what;
    }
}

TEST_F(MeshLayerTest, OnduleRipplesOutFromTheCentreAtFullOpacityWhileStable) {
    auto layer = Make<COnduleGfxLayer>({{"Texture", "pic.png"}, {"StableTime", "5"}, {"XScale", "4"}, {"YScale", "3"}});
    const float tau = 1.3f;
    auto draws = TickAt(*layer, {tau});
    ASSERT_EQ(draws.size(), 1u);
    const RenderVertex& corner = draws[0].vertices[0];
    // An XScale of 4 and a YScale of 3 are full widths centred on 0, so the first corner lies at
    // (-2, -1.5). Its u of 1 shows that the texture runs against x.
    EXPECT_NEAR(corner.x, -2.0f, 1e-5f);
    EXPECT_NEAR(corner.y, -1.5f, 1e-5f);
    EXPECT_NEAR(corner.u0, 1.0f, 1e-6f);
    // The corner is 2.5 from the centre. With tau = 1.3 the wave is 2 * sin(-0.675) * cos(0.26) *
    // cos(0.65), about -0.96, and the layer stores its absolute value.
    const float r = std::sqrt(2.0f * 2.0f + 1.5f * 1.5f);
    EXPECT_NEAR(corner.z, std::fabs(2.0f * std::sin(r / 4.0f - tau) * std::cos(0.2f * tau) * std::cos(tau / 2.0f)), 1e-4f);
    EXPECT_EQ(corner.diffuse, 0xFFFFFFFFu);
}

TEST_F(MeshLayerTest, OnduleRollAndTubeWrapTheGridAroundTheViewer) {
    auto roll = Make<COnduleGfxLayer>({{"Texture", "pic.png"}, {"StableTime", "5"}, {"Effect", "3"}, {"XScale", "2"}});
    auto draws = TickAt(*roll, {0.5f});
    ASSERT_EQ(draws.size(), 1u);
    // Vertex 1 is one step of 0.10471976 (6 degrees) round the roll from the angle 0.5. Its radius
    // is 1 plus 0.05 times its u of 62/63, doubled by XScale, which gives x = 1.73 or so.
    EXPECT_NEAR(draws[0].vertices[1].x, std::cos(0.5f + 0.10471976f) * (0.05f * (1.0f - 1.0f / 63.0f) + 1.0f) * 2.0f, 1e-4f);
    EXPECT_EQ(draws[0].vertices[1].z, 1.0f);
    auto tube = Make<COnduleGfxLayer>({{"Texture", "pic.png"}, {"StableTime", "5"}, {"Effect", "4"}});
    draws = TickAt(*tube, {0.5f});
    ASSERT_EQ(draws.size(), 1u);
    const float v = 1.0f + 10.0f + 0.05f * 1.0f;  // vertex 0: texture (1, 1)
    // The coordinate is 11.05 and is stored as it is, not wrapped into 0 to 1. The same value is
    // the angle used for the position below.
    EXPECT_NEAR(draws[0].vertices[0].v0, v, 1e-5f);
    EXPECT_NEAR(draws[0].vertices[0].x, (std::cos(v) + 1.0f) * std::cos(0.5f), 1e-4f);
}

TEST_F(MeshLayerTest, OnduleWithoutADrawingFunctionDrawsNothing) {
    auto layer = Make<COnduleGfxLayer>({{"Texture", "pic.png"}, {"StableTime", "5"}, {"Effect", "5"}});
    // A number without a drawing function is no error here: the layer runs on without drawing and
    // leaves a line in the log.
    EXPECT_TRUE(TickAt(*layer, {1.0f}).empty());
    EXPECT_TRUE(Logged("has no Effect 5"));
}

TEST_F(MeshLayerTest, PlasmaSwirlsTheTextureAndKeepsItsAlphaInsideThePlasmaRange) {
    auto layer = Make<CPlasmaUVLayer>({{"Texture", "pic.png"}, {"StableTime", "5"}, {"XScale", "2"}});
    const float tau = 0.8f;
    auto draws = TickAt(*layer, {tau});
    ASSERT_EQ(draws.size(), 1u);
    for (const RenderVertex& vertex : draws[0].vertices) {
        ASSERT_GE(AlphaOf(vertex), 51);
        ASSERT_LE(AlphaOf(vertex), 247);
    }
    // Column and row differ on purpose, so that swapping them would show. The vertex is number 10
    // + 20 * 64 = 1290.
    const int a = 10, b = 20;
    const RenderVertex& vertex = draws[0].vertices[a + b * 64];
    // Here theta is 0.8 + 1.64 = 2.44, which leads to u of about 0.42 and v of about 0.75.
    const float theta = tau + 0.164f * a;
    const float e = (b - a) * std::cos(theta) / 63.0f, g = (b + a) * std::sin(theta) / 63.0f;
    const float u = e * (a + 31.5f) / 63.0f + 0.5f, v = g * (b + 31.5f) / 63.0f + 0.5f;
    EXPECT_NEAR(vertex.u0, u, 1e-5f);
    EXPECT_NEAR(vertex.v0, v, 1e-5f);
    // The position is pulled along by the swirl: the resting place of -0.68 is shifted by u - v to
    // about -1.01.
    EXPECT_NEAR(vertex.x, (a / 63.0f - 0.5f) * 2.0f + u - v, 1e-5f);
}

TEST_F(MeshLayerTest, StarFieldDrawsItsStarsAsOnePointListOrAsFiveStreakCopiesEach) {
    struct Case {
        const char* effect;
        size_t draws;
        PrimitiveType type;
        size_t vertices;
    };
    // Points go out together in one draw, while streaks cost one strip of four vertices per copy:
    // 5 * 30 = 150 draws for the same stars.
    const Case cases[] = {{"0", 1, kPointList, 30}, {"1", 5 * 30, kTriangleStrip, 4}};
    for (const Case& c : cases) {
        auto stars = Make<CStarField>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"Count", "30"}, {"Length", "20"},
                                       {"Loop", "0"}, {"Effect", c.effect}});
        auto draws = TickAt(*stars, {1.0f});
        ASSERT_EQ(draws.size(), c.draws) << c.effect;
        EXPECT_EQ(draws[0].type, c.type) << c.effect;
        EXPECT_EQ(draws[0].vertices.size(), c.vertices) << c.effect;
        for (const RecordedDraw& draw : draws)
            for (const RenderVertex& vertex : draw.vertices) ASSERT_EQ(AlphaOf(vertex), 0) << c.effect;  // the blending adds
        EXPECT_EQ(m_device.GetState().srcBlend, kBlendOne);
        EXPECT_EQ(m_device.GetState().destBlend, kBlendOne);
        EXPECT_FALSE(m_device.GetState().alphaBlend);
    }
}

TEST_F(MeshLayerTest, StarsStepFurtherEachFrameAsTheyAgeAndAreRebornPastTheLength) {
    // A Length of 1000 is far beyond what two frames can cover, so the star is not reborn and its
    // path can be added up.
    auto stars = Make<CStarField>({{"StableTime", "9"}, {"Count", "1"}, {"Length", "1000"}, {"Speed", "2"}, {"SpeedDelta", "0"}});
    // Copied before the first tick, since ticking moves the star in place.
    const CStarField::Star start = stars->Stars()[0];
    EXPECT_EQ(start.speed, 2.0f);  // no spread without a SpeedDelta
    EXPECT_LE(start.birth, 0.0f);
    EXPECT_GE(start.birth, -5.0f);
    TickAt(*stars, {1.0f, 2.0f});
    // Each frame adds speed times age to the depth, not speed times the time since the last frame.
    // A star born at -1 goes 2 * 2 and then 2 * 3, to reach 10.
    EXPECT_NEAR(stars->Stars()[0].position.z, 2.0f * (1.0f - start.birth) + 2.0f * (2.0f - start.birth), 1e-3f);

    auto brief = Make<CStarField>({{"StableTime", "9"}, {"Count", "50"}, {"Length", "0.5"}, {"PlaneScale", "4,2,1"}});
    auto draws = TickAt(*brief, {3.0f});
    bool beyondUnitPlane = false;
    for (const CStarField::Star& star : brief->Stars()) {
        // A plane of width 1 would end at 0.5 on either side, so one star beyond that shows that
        // PlaneScale was applied.
        beyondUnitPlane = beyondUnitPlane || std::fabs(star.position.x) > 0.5f;
        EXPECT_LE(star.position.z, 0.5f);
        EXPECT_LE(std::fabs(star.position.x), 2.0f);
        EXPECT_LE(std::fabs(star.position.y), 1.0f);
    }
    EXPECT_TRUE(beyondUnitPlane);  // spread over PlaneScale
    // Vertex k belongs to star k. With a Length of 0.5, a star at depth 0.25 gets 0.25 / 0.5 *
    // 255, cut down to 127.
    ASSERT_EQ(draws.size(), 1u);
    // A reborn star shows dark: its brightness follows its depth over Length.
    for (size_t k = 0; k < draws[0].vertices.size(); ++k)
        EXPECT_EQ(draws[0].vertices[k].diffuse & 0xFF, static_cast<uint32_t>(brief->Stars()[k].position.z / 0.5f * 255.0f) & 0xFF);
}

TEST_F(MeshLayerTest, StarCountsAreBounded) {
    for (const char* count : {"0", "-7"}) {
        auto stars = Make<CStarField>({{"StableTime", "9"}, {"Count", count}, {"Length", "10"}});
        EXPECT_TRUE(TickAt(*stars, {1.0f}).empty()) << count;
    }
    EXPECT_THROW(Make<CStarField>({{"Count", "100000000"}, {"Length", "10"}}), CUserException);
    // The spread is huge but still within the range of a float; the speeds drawn from it must not
    // overflow to infinity.
    auto wide = Make<CStarField>({{"StableTime", "9"}, {"Count", "10"}, {"Length", "10"}, {"SpeedDelta", "1e30"}});
    for (const CStarField::Star& star : wide->Stars()) EXPECT_TRUE(std::isfinite(star.speed));
}

TEST_F(MeshLayerTest, ParticlesDrawOneSpritePerParticleInEveryPattern) {
    struct Case {
        const char* effect;
        const char* alphaType;
        BlendFactor srcBlend, destBlend;
    };
    const Case cases[] = {{"0", "0", kBlendSrcAlpha, kBlendInvSrcAlpha}, {"1", "0", kBlendSrcAlpha, kBlendInvSrcAlpha},
                          {"2", "1", kBlendOne, kBlendOne},             {"3", "0", kBlendSrcAlpha, kBlendInvSrcAlpha},
                          {"4", "1", kBlendOne, kBlendOne},             {"5", "0", kBlendSrcAlpha, kBlendInvSrcAlpha},
                          {"6", "0", kBlendSrcAlpha, kBlendInvSrcAlpha}};
    for (const Case& c : cases) {
        auto particles = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"NBParticle", "12"},
                                                {"Effect", c.effect}, {"AlphaType", c.alphaType}, {"AmplitudeX", "1"},
                                                {"AmplitudeY", "1"}, {"LifeTimeParticules", "5"}});
        // Of the two frames the second one's draws come back, so twelve draws means one per
        // particle and not a sum over both.
        auto draws = TickAt(*particles, {0.1f, 0.2f});
        ASSERT_EQ(draws.size(), 12u) << c.effect;
        for (const RecordedDraw& draw : draws) ASSERT_EQ(draw.vertices.size(), 4u) << c.effect;
        // Turned into a std::string because comparing two char pointers would compare addresses. A
        // material is set in the additive cases and in no other.
        EXPECT_EQ(m_device.CountCalls("SetMaterial") > 0, std::string(c.alphaType) == "1") << c.effect;
        EXPECT_EQ(m_device.GetState().srcBlend, c.srcBlend) << c.effect;
        EXPECT_EQ(m_device.GetState().destBlend, c.destBlend) << c.effect;
        EXPECT_FALSE(m_device.GetState().alphaBlend) << c.effect;
        EXPECT_FALSE(m_device.GetState().lighting) << c.effect;
        EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable) << c.effect;
    }
    auto none = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"Effect", "7"}});
    EXPECT_TRUE(TickAt(*none, {0.5f}).empty());
    EXPECT_TRUE(Logged("has no Effect 7"));
}

TEST_F(MeshLayerTest, StreamParticlesRiseFourUnitsPerSecondOfAgeAndFadeOverTheirLife) {
    auto particles = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"SensY", "1"},
                                            {"LifeTimeParticules", "100"}, {"XScale", "0.5"}, {"YScale", "0.5"}});
    // Copied before the tick, so birth and life are those the particle started with.
    const CParticlesLayer::Particle particle = particles->Particles()[0];
    auto draws = TickAt(*particles, {2.0f});
    ASSERT_EQ(draws.size(), 1u);
    float centreY = 0.0f;
    // Adding a quarter of each corner's y gives the middle of the sprite, however the sprite is
    // turned.
    for (const RenderVertex& vertex : draws[0].vertices) centreY += vertex.y / 4.0f;
    const float age = 2.0f - particle.birth;
    EXPECT_NEAR(centreY, 4.0f * age, 1e-3f);
    const uint32_t g = static_cast<uint32_t>((particle.life - age) / particle.life * 255.0f * 255.0f);
    EXPECT_EQ(draws[0].vertices[0].diffuse, g | (g << 8) | (g << 16) | (g << 24));
    // The stored half-size quad scaled again by the sprite's size: the double quad is 2 across.
    const float across = std::hypot(draws[0].vertices[0].x - draws[0].vertices[2].x, draws[0].vertices[0].y - draws[0].vertices[2].y);
    EXPECT_NEAR(across, 2.0f * 0.5f * 0.5f * particle.size, 1e-4f);
}

TEST_F(MeshLayerTest, SparksBounceOffTheFloorAndRelaunchFromTheSourceOnceSpent) {
    auto sparks = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "60"}, {"Effect", "3"}, {"NBParticle", "20"},
                                         {"Gravity", "-9.8"}, {"Velocity", "3"}, {"LifeTimeParticules", "1"}});
    int bounced = 0, relaunched = 0;
    for (int frame = 1; frame <= 400; ++frame) {
        // The tick changes the particles in place, so their bounce counts have to be noted
        // beforehand to be compared.
        std::vector<int> before;
        for (const auto& particle : sparks->Particles()) before.push_back(particle.bounces);
        TickAt(*sparks, {frame * 0.02f});
        for (size_t k = 0; k < before.size(); ++k) {
            const int now = sparks->Particles()[k].bounces;
            if (now > before[k]) ++bounced;
            // A count that falls back to 0 marks a relaunch. A spark relaunched without having
            // bounced goes unseen, as its count is 0 both times.
            if (now == 0 && before[k] > 0) ++relaunched;
        }
    }
    // More bounces than the twenty sparks means that at least one of them bounced more than once
    // during the eight seconds.
    EXPECT_GT(bounced, 20);
    EXPECT_GT(relaunched, 0);
    for (const auto& particle : sparks->Particles()) EXPECT_TRUE(std::isfinite(particle.start.y));
}

TEST_F(MeshLayerTest, VectorParametersFillTheirOwnFieldsOnly) {
    // A vector parameter writes four floats: the fields beside it must keep their values.
    auto stars = Make<CStarField>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"Count", "30"}, {"Rotate", "0.5"},
                                   {"PlaneScale", "2,2,2"}, {"Source", "1,2,3"}, {"Direction", "0,0,1"}});
    // Only the start of the text is compared, so extra digits after 0.5 do no harm.
    EXPECT_EQ(stars->GetParam("Rotate").rfind("0.5", 0), 0u) << stars->GetParam("Rotate");
    EXPECT_EQ(TickAt(*stars, {1.0f}).size(), 1u);
    auto particles = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"NBParticle", "12"},
                                            {"SourceParticle", "1,2,3"}, {"LifeTimeParticules", "5"}});
    // NBParticle is set before SourceParticle, so a vector written too far could have changed the
    // count.
    EXPECT_EQ(TickAt(*particles, {0.1f}).size(), 12u);
}

TEST_F(MeshLayerTest, ParticleCountsAndLivesAreBounded) {
    for (const char* count : {"0", "-3"}) {
        auto particles = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"NBParticle", count}});
        EXPECT_TRUE(TickAt(*particles, {1.0f}).empty()) << count;
    }
    EXPECT_THROW(Make<CParticlesLayer>({{"Texture", "pic.png"}, {"NBParticle", "999999999"}}), CUserException);
    // A life of 0 gives dark particles reborn every frame, not a division by zero.
    auto brief = Make<CParticlesLayer>({{"Texture", "pic.png"}, {"StableTime", "9"}, {"NBParticle", "3"}, {"LifeTimeParticules", "0"}});
    // The second frame shows particles that have already been through a rebirth.
    auto draws = TickAt(*brief, {1.0f, 1.1f});
    ASSERT_EQ(draws.size(), 3u);
    for (const RecordedDraw& draw : draws) EXPECT_EQ(draw.vertices[0].diffuse, 0u);
}

}  // namespace
