// The text layer on the recording device and the recording audio layer: glyph cells, line placement,
// text functions, the typed effect's sound calls and script values out of range.
#include <cmath>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/part_audio.h"
#include "engine/sound_system.h"
#include "layer_fixture.h"
#include "layers/text_layer.h"
#include "render/texture.h"
#include "support/image_builder.h"
#include "support/recording_audio_layer.h"

namespace {

// Also keeps the sample settings the layer writes back.
class SampleInfoRecorder : public CRecordingAudioLayer {
public:
    // Holds only the last settings passed in, since each call overwrites it. The call log shows
    // the handle alone, so the distances have to be read from here.
    AudioSampleInfo written;
    // Copies the settings, then forwards the call, so it still appears in the recorded calls and
    // the base class still decides the result.
    bool SampleSetInfo(AudioHandle sample, const AudioSampleInfo& info) override {
        written = info;
        return CRecordingAudioLayer::SampleSetInfo(sample, info);
    }
};

// Takes the middle of the x extent of the vertices, so the order of the strip's corners does not
// matter.
float CentreX(const RecordedDraw& draw) { return (BoundsOf(draw.vertices).minX + BoundsOf(draw.vertices).maxX) / 2; }

// Puts a real CSoundSystem on top of a recording audio layer, so a test can compare the exact
// calls that a text layer causes.
class TextLayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // The length, 300, comes back in the expected SampleLoad(300,...) entries, so changing it
        // here breaks those strings.
        WriteBytes("typing.wav", std::vector<unsigned char>(300, 7));
        auto audio = std::make_unique<SampleInfoRecorder>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        m_audio = audio.get();
        m_sound = std::make_unique<CSoundSystem>(std::move(audio));
        SetPartAudio(m_sound.get());
    }
    void TearDown() override {
        // The global pointer is cleared before the sound system is destroyed, so that it never
        // refers to a dead object. m_audio dangles after the reset, because its owner is gone.
        SetPartAudio(nullptr);
        m_sound.reset();
        LayerTest::TearDown();
    }

    // Builds a text layer from the picture and text that the tests share, followed by the
    // parameters of the case. Errors raised while the layer is set up leave here as
    // CUserException, which the missing sound test relies on.
    OwnedLayer<CTextLayer> MakeText(const std::string& text, const ParamList& caseParams) {
        ParamList params = {{"Texture", "pic.png"}, {"Text", text}};
        params.insert(params.end(), caseParams.begin(), caseParams.end());
        return Make<CTextLayer>(params);
    }

    // Not owned: it points into the audio layer held by m_sound and is valid only as long as that
    // lives.
    SampleInfoRecorder* m_audio = nullptr;
    std::unique_ptr<CSoundSystem> m_sound;
};

// The cell number is the code minus 33, the column its remainder by 16 and the row its quotient.
// '~' is 126, so cell 93 = 5 * 16 + 13, which is row 5, column 13. Code 255 gives cell 222, row
// 13, column 14.
TEST(GlyphCell, CharactersMapToTheSixteenColumnGridOfA512Picture) {
    struct Case {
        unsigned char code;
        float left, top;
    } cases[] = {
        {'!', 0.0f, 0.0f},                  // the top-left cell
        {'0', 15 / 16.0f, 0.0f},            // the last cell of the first row
        {'A', 0.0f, 0.125f},                // cell 32: column 0, row 2
        {'~', 13 / 16.0f, 5 / 16.0f},       // cell 93, the typing cursor
        {255, 14 / 16.0f, 13 / 16.0f},      // the highest code stays inside the picture
    };
    for (const Case& c : cases) {
        GlyphCell cell{};
        ASSERT_TRUE(GlyphCellOf(c.code, &cell)) << int(c.code);
        EXPECT_FLOAT_EQ(cell.left, c.left) << int(c.code);
        EXPECT_FLOAT_EQ(cell.top, c.top) << int(c.code);
        EXPECT_FLOAT_EQ(cell.right - cell.left, 1 / 16.0f);
        EXPECT_FLOAT_EQ(cell.bottom - cell.top, 1 / 16.0f);
    }
    GlyphCell cell{};
    // The space and the codes below it have no cell. The function reports that by returning false,
    // and the layer then only advances.
    EXPECT_FALSE(GlyphCellOf(' ', &cell));
    EXPECT_FALSE(GlyphCellOf('\t', &cell));
    EXPECT_FALSE(GlyphCellOf(0, &cell));
}

// One frame of one layer. The lighting, blend and alpha fields describe the first draw and are not
// compared when draws is 0.
struct TextCase {
    const char* what;
    std::string text;
    ParamList params;
    float time;
    size_t draws;
    bool lighting;
    BlendFactor srcBlend, destBlend;
    int alpha;  // of the first draw; -1 for no draw
};

// Alpha is cut to an integer, not rounded: half of a two second rise gives 127.5 and so 127. With
// a blurry picture the first draw belongs to the blurred line, whose alpha is 255 * sin(pi * i /
// 0.9): 163 at i = 0.2 and 251 at 0.5. Both lines show at 0.5, so two glyphs make four draws.
TEST_F(TextLayerTest, EachTextFunctionDrawsItsGlyphsWithItsStatesAndRestoresTheDevice) {
    const TextCase cases[] = {
        {"plain stable", "AB", {{"StableTime", "5"}}, 1.0f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 255},
        {"plain rising", "AB", {{"RisingTime", "2"}, {"StableTime", "5"}}, 1.0f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 127},
        {"spaces and line feeds advance only", "A B\nC", {{"StableTime", "5"}}, 1.0f, 3, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 255},
        {"codes without a cell advance only", "A\tB", {{"StableTime", "5"}}, 1.0f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 255},
        {"jittered", "ABC", {{"StableTime", "5"}, {"Effect", "1"}}, 1.0f, 3, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 255},
        {"additive lit", "ABC", {{"StableTime", "5"}, {"AlphaType", "1"}}, 1.0f, 3, true, kBlendOne, kBlendOne, 0},
        {"blur: blurred only early", "AB", {{"RisingTime", "1"}, {"StableTime", "5"}, {"BlurryMap", "pic.png"}}, 0.2f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 163},
        {"blur: both while crossing", "AB", {{"RisingTime", "1"}, {"StableTime", "5"}, {"BlurryMap", "pic.png"}}, 0.5f, 4, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 251},
        {"blur: sharp only when stable", "AB", {{"RisingTime", "1"}, {"StableTime", "5"}, {"BlurryMap", "pic.png"}}, 2.0f, 2, false, kBlendSrcAlpha, kBlendInvSrcAlpha, 255},
        {"empty text", "", {{"StableTime", "5"}}, 1.0f, 0, false, kBlendSrcAlpha, kBlendInvSrcAlpha, -1},
        {"unknown effect", "AB", {{"StableTime", "5"}, {"Effect", "7"}}, 1.0f, 0, false, kBlendSrcAlpha, kBlendInvSrcAlpha, -1},
        {"negative effect", "AB", {{"StableTime", "5"}, {"Effect", "-2147483648"}}, 1.0f, 0, false, kBlendSrcAlpha, kBlendInvSrcAlpha, -1},
    };
    for (const TextCase& c : cases) {
        auto layer = MakeText(c.text, c.params);
        // The camera is read before the tick, so the checks after the frame can tell whether the
        // layer put back what it replaced.
        Matrix16 projection = m_device.GetCachedProjection();
        Matrix16 view = m_device.GetCachedView();
        auto draws = TickAt(*layer, {c.time});
        ASSERT_EQ(draws.size(), c.draws) << c.what;
        if (!draws.empty()) {
            EXPECT_EQ(draws[0].type, kTriangleStrip) << c.what;
            // These checks use the state stored with the draw, because the device itself is back
            // to its old state once the tick returns.
            EXPECT_EQ(draws[0].state.lighting, c.lighting) << c.what;
            EXPECT_TRUE(draws[0].state.alphaBlend) << c.what;
            EXPECT_FALSE(draws[0].state.zBuffer) << c.what;
            EXPECT_EQ(draws[0].state.srcBlend, c.srcBlend) << c.what;
            EXPECT_EQ(draws[0].state.destBlend, c.destBlend) << c.what;
            EXPECT_EQ(AlphaOf(draws[0].vertices[0]), c.alpha) << c.what;
            // The layer's own camera: perspective from z = -5, not screen units.
            EXPECT_NE(draws[0].state.projection, projection) << c.what;
        }
        // Runs for the cases without draws as well, so an empty text or an unknown effect must
        // leave the device restored too.
        EXPECT_EQ(m_device.GetState().stages[0].alphaOp, kAlphaOpDisable) << c.what;
        EXPECT_FALSE(m_device.GetState().alphaBlend) << c.what;
        EXPECT_FALSE(m_device.GetState().lighting) << c.what;
        EXPECT_EQ(m_device.GetCachedProjection(), projection) << c.what;
        EXPECT_EQ(m_device.GetCachedView(), view) << c.what;
    }
    EXPECT_TRUE(Logged("has no Effect 7, it draws nothing"));
}

// One step is XScale plus Tracking, and glyph k, counted from 0, stands k + 1 steps after the line
// start. Centring moves the start back by half of all steps, spaces included. "A B" with a step of
// 0.12 starts at -0.18, so A is at -0.06 and B at 0.18.
TEST_F(TextLayerTest, GlyphsStepByScalePlusTrackingAndCentreOnXOffset) {
    struct Case {
        const char* what;
        std::string text;
        ParamList params;
        std::vector<float> centres;
    } cases[] = {
        {"centred", "AB", {{"XScale", "0.1"}, {"Tracking", "0.02"}}, {0.0f, 0.12f}},
        {"space advances", "A B", {{"XScale", "0.1"}, {"Tracking", "0.02"}}, {-0.06f, 0.18f}},
        {"not centred", "AB", {{"XScale", "0.1"}, {"Tracking", "0.02"}, {"Center", "No"}}, {0.12f, 0.24f}},
        {"offset once", "AB", {{"XScale", "0.1"}, {"XOffset", "0.5"}}, {0.5f, 0.6f}},
    };
    for (const Case& c : cases) {
        ParamList params = c.params;
        // Appended at the end so that XScale stays the first parameter, which the width check
        // below reads by position.
        params.emplace_back("StableTime", "5");
        auto layer = MakeText(c.text, params);
        auto draws = TickAt(*layer, {1.0f});
        ASSERT_EQ(draws.size(), c.centres.size()) << c.what;
        for (size_t k = 0; k < draws.size(); ++k) {
            EXPECT_NEAR(CentreX(draws[k]), c.centres[k], 1e-5f) << c.what << " glyph " << k;
            LayerBounds b = BoundsOf(draws[k].vertices);
            // XScale is half the width of a glyph: 0.1 gives a quad 0.2 wide. Each row of the
            // table must therefore list XScale first.
            EXPECT_NEAR(b.maxX - b.minX, 2 * std::stof(params[0].second), 1e-5f) << c.what;
        }
    }
}

TEST_F(TextLayerTest, GlyphQuadTakesTheCellWithTheRightEdgeOnPlusOne) {
    auto layer = MakeText("A", {{"StableTime", "5"}, {"YScale", "0.2"}, {"YOffset", "0.1"}, {"ZOffset", "2"}});
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 1u);
    // Corners are told apart by position, not by index. 'A' is in column 0, row 2, so u runs from
    // 0 to 1/16 and v from 2/16 at the top to 3/16 at the bottom. YScale is half the height, which
    // puts the edges at y = 0.3 and -0.1.
    for (const RenderVertex& v : draws[0].vertices) {
        EXPECT_FLOAT_EQ(v.u0, v.x > 0 ? 1 / 16.0f : 0.0f);
        EXPECT_FLOAT_EQ(v.v0, v.y > 0.1f ? 0.125f : 0.1875f);
        EXPECT_NEAR(std::fabs(v.y - 0.1f), 0.2f, 1e-6f);
        EXPECT_FLOAT_EQ(v.z, 2.0f);
        EXPECT_EQ(v.diffuse & 0xFFFFFF, 0xFFFFFFu);
    }
}

// Start values are weighted by 1 - i during the rise and End values by i during the fall. The step
// between glyphs keeps using the plain XScale: at the middle of the rise the scale is 0.2, yet the
// glyph is only 0.1 past the offset.
TEST_F(TextLayerTest, StartValuesWeighTheRiseAndEndValuesAreAddedDuringTheFall) {
    ParamList params = {{"RisingTime", "1"}, {"StableTime", "1"}, {"FallingTime", "1"}, {"XScale", "0.1"},
                        {"Center", "No"}, {"XOffsetStart", "1"}, {"ZOffsetStart", "4"}, {"XScaleStart", "0.2"},
                        {"XOffsetEnd", "2"}, {"YOffsetEnd", "-1"}, {"XScaleEnd", "0.4"}};
    auto layer = MakeText("A", params);
    // Rising at i = 0.5: scale 0.1 + 0.1, offset 0.5, depth 2; the glyph one step (0.1) along.
    auto draws = TickAt(*layer, {0.5f});
    ASSERT_EQ(draws.size(), 1u);
    LayerBounds b = BoundsOf(draws[0].vertices);
    EXPECT_NEAR(b.maxX - b.minX, 0.4f, 1e-5f);
    EXPECT_NEAR(CentreX(draws[0]), 0.6f, 1e-5f);
    EXPECT_NEAR(draws[0].vertices[0].z, 2.0f, 1e-5f);
    // Stable: no Start values left.
    draws = TickAt(*layer, {1.5f});
    EXPECT_NEAR(CentreX(draws[0]), 0.1f, 1e-5f);
    // Falling at i = 0.5: the End values are added, not taken away.
    draws = TickAt(*layer, {2.5f});
    ASSERT_EQ(draws.size(), 1u);
    b = BoundsOf(draws[0].vertices);
    EXPECT_NEAR(b.maxX - b.minX, 0.6f, 1e-5f);
    EXPECT_NEAR(CentreX(draws[0]), 1.1f, 1e-5f);
    EXPECT_NEAR((b.minY + b.maxY) / 2, -0.5f, 1e-5f);
}

TEST_F(TextLayerTest, JitterMovesTheWholeLineByAtMostOneHundredthAndBlurTakesItAway) {
    auto jittered = MakeText("AB", {{"StableTime", "5"}, {"Effect", "1"}, {"XScale", "0.1"}});
    bool moved = false;
    // Several frames are sampled because a single displacement may happen to be close to zero. One
    // visible move among them is enough.
    for (float t : {1.0f, 1.01f, 1.02f, 1.03f}) {
        auto draws = TickAt(*jittered, {t});
        ASSERT_EQ(draws.size(), 2u);
        float dx = CentreX(draws[0]);  // centred on 0, A sits at 0
        EXPECT_LE(std::fabs(dx), 0.01f);
        // The distance between the glyphs must stay one step, which shows that both received the
        // same displacement.
        EXPECT_NEAR(CentreX(draws[1]) - CentreX(draws[0]), 0.1f, 1e-5f);
        moved = moved || std::fabs(dx) > 1e-6f;
    }
    EXPECT_TRUE(moved);

    // The same layer with a BlurryMap added: the first glyph now stays exactly on its place
    // although Effect is still 1.
    auto blurred = MakeText("AB", {{"StableTime", "5"}, {"Effect", "1"}, {"BlurryMap", "pic.png"}, {"XScale", "0.1"}});
    auto draws = TickAt(*blurred, {1.0f});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(CentreX(draws[0]), 0.0f, 1e-6f);
}

TEST_F(TextLayerTest, BlurredLineSwellsAndFadesWhileTheSharpOneComesIn) {
    auto layer = MakeText("A", {{"RisingTime", "1"}, {"StableTime", "5"}, {"BlurryMap", "pic.png"}, {"AlphaBlurMap", "pic_alpha.png"}});
    auto draws = TickAt(*layer, {0.45f});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].state.stages[0].texture, draws[1].state.stages[0].texture);
    EXPECT_EQ(AlphaOf(draws[0].vertices[0]), 255);          // sin(0.45 pi / 0.9) = 1
    // The sharp line begins at i = 0.3 and gains 364.395 per unit, which reaches 255 at i = 1. At
    // 0.45 that is 0.15 * 364.395 = 54.66, cut to 54.
    EXPECT_EQ(AlphaOf(draws[1].vertices[0]), int(0.15f * 364.395f));
    draws = TickAt(*layer, {0.95f});
    ASSERT_EQ(draws.size(), 1u);  // past 0.9 only the sharp line
}

// The number of characters shown is the length times the risen part, rounded down. Ten characters
// with a two second rise give 5 at 1.0 s and 7 at 1.5 s, each plus one draw for the cursor.
TEST_F(TextLayerTest, TypedLineShowsItsCharactersWithACursorWhilePlayingThePositionedTypingSound) {
    auto layer = MakeText("ABCDEFGHIJ", {{"Effect", "2"}, {"RisingTime", "2"}, {"StableTime", "5"}, {"File", "typing.wav"},
                                         {"XScale", "0.1"}, {"Center", "No"}});
    // The sample is loaded and its distances are written while the layer is being made, before any
    // frame. In the log 100 is the sample and 101 the channel played from it.
    EXPECT_EQ(m_audio->Joined(), "SampleLoad(300,1,0x4c)\nSampleGetInfo(100)\nSampleSetInfo(100)\n");
    EXPECT_FLOAT_EQ(m_audio->written.minDistance, 1.0f);
    EXPECT_FLOAT_EQ(m_audio->written.maxDistance, 40.0f);

    // The log is emptied before each step, so every comparison covers the calls of that step
    // alone.
    m_audio->calls.clear();
    auto draws = TickAt(*layer, {1.0f});
    ASSERT_EQ(draws.size(), 6u);  // five characters and the cursor
    EXPECT_NEAR(CentreX(draws[4]), 0.5f, 1e-5f);
    EXPECT_NEAR(CentreX(draws[5]), 0.6f, 1e-5f);  // where the next character comes
    // Vertex 3 carries the left and top of its cell, here those of '~', the cursor glyph.
    EXPECT_FLOAT_EQ(draws[5].vertices[3].u0, 13 / 16.0f);
    EXPECT_FLOAT_EQ(draws[5].vertices[3].v0, 5 / 16.0f);
    EXPECT_EQ(draws[5].vertices[0].diffuse, draws[0].vertices[0].diffuse);
    EXPECT_EQ(m_audio->Joined(),
              "SamplePlay3D(100)\nChannelSetAttributes(101,0,100,0)\nSet3DPosition\nChannelSet3DPosition(101)\nApply3D\n");

    m_audio->calls.clear();
    draws = TickAt(*layer, {1.5f});
    EXPECT_EQ(draws.size(), 8u);  // seven and the cursor; the sound goes on where it is
    EXPECT_EQ(m_audio->Joined(), "ChannelSet3DPosition(101)\nApply3D\n");

    m_audio->calls.clear();
    draws = TickAt(*layer, {2.5f});
    EXPECT_EQ(draws.size(), 10u);  // complete, no cursor
    // The sound ends with the rise, while the line itself stays on the screen.
    EXPECT_EQ(m_audio->Joined(), "ChannelStop(101)\n");

    m_audio->calls.clear();
    layer.reset();
    // Destroying the layer stops the channel again, even though it has already stopped, and frees
    // the sample after that.
    EXPECT_EQ(m_audio->Joined(), "ChannelStop(101)\nSampleFree(100)\n");
}

// Without a rise the line is complete at time 0, so all three characters appear with no cursor.
// The sound is started and stopped within the same tick, and the per-frame position update is left
// out.
TEST_F(TextLayerTest, TypedLineWithoutRiseStartsAndStopsTheSoundOnItsFirstFrame) {
    auto layer = MakeText("ABC", {{"Effect", "2"}, {"StableTime", "5"}, {"File", "typing.wav"}, {"Loop", "No"}});
    EXPECT_EQ(m_audio->calls.front(), "SampleLoad(300,1,0x48)");
    m_audio->calls.clear();
    auto draws = TickAt(*layer, {0.0f});
    EXPECT_EQ(draws.size(), 3u);
    EXPECT_EQ(m_audio->Joined(), "SamplePlay3D(100)\nChannelSetAttributes(101,0,100,0)\nSet3DPosition\nChannelStop(101)\n");
}

// The first two cases fail on opening the file. The third finds the file but has the audio layer
// refuse its data, which gives the general sound system message instead.
TEST_F(TextLayerTest, TypedLineFailsAtInitForAMissingOrRefusedSound) {
    struct Case {
        const char* file;
        bool accept;
        const char* message;
    } cases[] = {
        {"nowhere.wav", true, "Cannot open file [nowhere.wav]"},
        {"", true, "Cannot open file []"},
        {"typing.wav", false, "Unknown SoundSystem error."},
    };
    for (const Case& c : cases) {
        m_audio->acceptData = c.accept;
        try {
            auto layer = MakeText("A", {{"Effect", "2"}, {"File", c.file}});
            // Reached only when no exception was thrown, so a layer that is wrongly accepted fails
            // the test.
            ADD_FAILURE() << c.file << " accepted";
        } catch (const CUserException& error) {
            EXPECT_EQ(error.GetMessage(), c.message);
        }
    }
}

TEST_F(TextLayerTest, TypedLineWithoutASoundSystemIsStillTypedOut) {
    // Must come before the layer is made, because the sample is loaded at that point. m_sound
    // stays alive, so the empty log at the end shows that the layer did not reach it.
    SetPartAudio(nullptr);
    auto layer = MakeText("ABCD", {{"Effect", "2"}, {"RisingTime", "1"}, {"StableTime", "5"}, {"File", "typing.wav"}});
    // Half of four characters plus the cursor make three draws. After the rise the four characters
    // stand alone.
    EXPECT_EQ(TickAt(*layer, {0.5f}).size(), 3u);
    EXPECT_EQ(TickAt(*layer, {1.5f}).size(), 4u);
    EXPECT_TRUE(m_audio->calls.empty());
}

TEST_F(TextLayerTest, ScriptValuesOutOfRangeAreBounded) {
    // A text past what the layer can draw each frame stops the show with our message.
    {
        // The layer comes straight from the factory and gets no other parameters, so the length
        // error must come from SetParam itself.
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, "TextLayer"));
        EXPECT_TRUE(layer->SetParam("Text", std::string(CTextLayer::kMaxTextLength, 'A')));
        try {
            layer->SetParam("Text", std::string(CTextLayer::kMaxTextLength + 1, 'A'));
            ADD_FAILURE() << "an endless text accepted";
        } catch (const CUserException& error) {
            EXPECT_NE(error.GetMessage().find("Text of 65537 characters is more than a layer can hold (at most 65536)"),
                      std::string::npos);
        }
    }
    // The longest text draws each of its glyphs once per frame.
    auto longest = MakeText(std::string(CTextLayer::kMaxTextLength, 'A'), {{"StableTime", "5"}});
    EXPECT_EQ(TickAt(*longest, {1.0f}).size(), CTextLayer::kMaxTextLength);

    // Odd envelopes never type past the text nor before it.
    struct Case {
        const char* what;
        ParamList params;
        float time;
        size_t draws;
    } cases[] = {
        {"negative rise", {{"RisingTime", "-1"}, {"StableTime", "5"}}, 1.0f, 4},
        {"huge rise", {{"RisingTime", "1e30"}, {"StableTime", "5"}}, 1.0f, 0},
        {"tiny rise, first frame", {{"RisingTime", "1e-30"}, {"StableTime", "5"}}, 0.0f, 0},
        {"tiny rise, next frame", {{"RisingTime", "1e-30"}, {"StableTime", "5"}}, 0.01f, 4},
        {"huge scale", {{"XScale", "1e38"}, {"Tracking", "1e38"}, {"StableTime", "5"}}, 1.0f, 4},
    };
    for (const Case& c : cases) {
        ParamList params = c.params;
        params.emplace_back("Effect", "2");
        params.emplace_back("File", "typing.wav");
        auto layer = MakeText("ABCD", params);
        EXPECT_EQ(TickAt(*layer, {c.time}).size(), c.draws) << c.what;
    }
}

TEST_F(TextLayerTest, DeclaresEveryParameterWithItsNameAndDefaultName) {
    OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, "TextLayer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetClassName(), "CTextLayer");
    // find returns the position of the match, so the text must follow directly after a prefix as
    // long as "Near  - ", which is 8 characters.
    EXPECT_EQ(layer->Describe().find("CTextLayer - Gfx Text Layer ["), 0u + std::string("Near  - ").size());
    const char* params[] = {"BlurryMap", "Effect", "AlphaType", "AlphaTexture", "Texture", "Text", "AlphaBlurMap",
                            "XOffset", "YOffset", "ZOffset", "XOffsetStart", "YOffsetStart", "ZOffsetStart",
                            "XOffsetEnd", "YOffsetEnd", "ZOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd",
                            "YScaleEnd", "XScale", "YScale", "Tracking", "Center", "Loop", "File",
                            "StartTime", "LifeTime", "RisingTime", "StableTime", "FallingTime"};
    // "1" can be read as text, number or switch, so one value serves all the parameters.
    for (const char* name : params) EXPECT_TRUE(layer->SetParam(name, "1")) << name;
    // An unknown name must throw, which shows that the loop above did not pass merely because any
    // name is accepted.
    EXPECT_THROW(layer->SetParam("Tracker", "1"), CUserException);
}

TEST_F(TextLayerTest, ReleaseFreesBothPictures) {
    int before = m_device.GetTextureCount();
    auto layer = MakeText("A", {{"BlurryMap", "pic.png"}, {"AlphaTexture", "pic_alpha.png"}});
    EXPECT_GT(m_device.GetTextureCount(), before);
    layer.reset();
    // Textures given up by a layer leave the count only after the deferred releases are flushed,
    // so the comparison has to wait for this call.
    m_device.FlushDeferredReleases();
    EXPECT_EQ(m_device.GetTextureCount(), before);
}

}  // namespace
