// The layers that carry an MDL4 scene (FocalMDL, DotEffect, TrouDuVers, StarField's mesh effects) on the
// recording device and the recording audio layer: render targets, draws, restored meshes, sound calls, errors.
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/user_exception.h"
#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "engine/sound_system.h"
#include "layer_fixture.h"
#include "layers/dot_effect.h"
#include "layers/focal_mdl.h"
#include "layers/star_field.h"
#include "layers/trou_du_vers.h"
#include "render/texture.h"
#include "resources/embedded_resources.h"
#include "scene/object_flags.h"
#include "scene/scene.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/recording_audio_layer.h"
#include "support/test_frame.h"

using namespace mdl4;

namespace {

// Serves small MDL4 scenes from memory as embedded resources, so that layers which load a scene
// run without model files. The fixture registers the scenes and a recording sound system before
// each test and takes them away afterwards in the opposite order of need: sound first, then the
// resources. Tests build a layer, tick it, and follow its draws by the render target in force at
// the time, which tells the passes apart. The audio log is read in the same way, by the order and
// number of its calls.
constexpr char kScene[] = "layers.kyrelmdl4";

// Also keeps the sample settings the layer writes back.
class SampleInfoRecorder : public CRecordingAudioLayer {
public:
    // Holds the settings of the latest call; an earlier write is overwritten.
    AudioSampleInfo written;
    // Passes the call on as well, because a test expects SampleSetInfo in the call log.
    bool SampleSetInfo(AudioHandle sample, const AudioSampleInfo& info) override {
        written = info;
        return CRecordingAudioLayer::SampleSetInfo(sample, info);
    }
};

// Notes whether the player's steps reach it while the dots' render target is set.
class CTargetProbe : public CMDLModifier {
public:
    // Shared by all probes, since the factory makes them and the test holds no pointer to one. It
    // outlives a single test, so SetUp has to empty it.
    static std::vector<std::string>& Steps() {
        static std::vector<std::string> steps;
        return steps;
    }
    CTargetProbe(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {}
    void Init() override { InitBase(); }
    void Release() override {}
    const char* GetScriptName() const override { return "TargetProbe"; }
    void PreRender(const FrameContext&) override { Note("pre"); }
    void Render(const FrameContext&) override { Note("render"); }

private:
    // Looks at the device at the moment of the step, because by the end of the frame the render
    // target has been put back.
    void Note(const char* step) {
        Steps().push_back(std::string(step) + (m_device->GetState().renderTarget ? " into target" : " on screen"));
    }
};

class SceneLayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // Registered by name so that a script event can create the probe in the same way as any
        // other modifier.
        CModifierFactory::Get().Register("TargetProbe", CModifierFactory::Row<CTargetProbe>());
        CTargetProbe::Steps().clear();
        WriteBytes("chromic.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 200)));
        // The 300 bytes come back as the first number in the expected SampleLoad calls.
        WriteBytes("hum.wav", std::vector<unsigned char>(300, 7));
        Mdl4Chunk root = Root(100);
        root.Add(Material("Skin", {{"diffuse", "pic.png"}}));
        // TrouDuVers asks for a mesh of this name, and its test requires the alpha flag on it,
        // which the user property is there to provide.
        root.Add(CubeMeshe("Cylinder01.UserModif", {0, 0, 0}, "Skin").Add(UserProperties("alpha = 1")));
        root.Add(CubeMeshe("Star.UserModif", {0, 0, 0}));
        // Without .UserModif: its geometry lives in its vertex buffer only once loaded.
        root.Add(CubeMeshe("Rock", {0, 0, 0}));
        root.Add(Camera("Cam", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, 0}));
        Serve(kScene, BuildMdl4(root));
        // A scene that loads properly but lacks the cylinder, for the error raised when the tunnel
        // mesh is not found.
        Mdl4Chunk bare = Root(100);
        bare.Add(CubeMeshe("Box", {0, 0, 0}));
        Serve("bare.kyrelmdl4", BuildMdl4(bare));

        auto audio = std::make_unique<SampleInfoRecorder>();
        m_audio = audio.get();
        m_sound = std::make_unique<CSoundSystem>(std::move(audio));
        SetPartAudio(m_sound.get());
    }
    void TearDown() override {
        // The parts let go of the sound system before it is destroyed. After the reset m_audio
        // points to nothing usable.
        SetPartAudio(nullptr);
        m_sound.reset();
        // Unregistered while the bytes in m_files still exist, so that no entry is left pointing
        // to freed memory.
        for (const std::string& name : m_served) RemoveEmbeddedResource(name);
        LayerTest::TearDown();
    }
    // Keeps the bytes in the fixture and registers them by address, so they stay in place until
    // the fixture goes. The name is noted for TearDown.
    void Serve(const std::string& name, std::vector<unsigned char> bytes) {
        m_files.push_back(std::move(bytes));
        RegisterEmbeddedResource(name, m_files.back().data(), m_files.back().size());
        m_served.push_back(name);
    }
    // Makes a StarField that flies meshes instead of points. The extras come after the defaults,
    // so a repeated name such as Length takes the later value.
    OwnedLayer<CStarField> MakeFlight(const char* effect, const char* count, ParamList extra = {}) {
        ParamList params = {{"StableTime", "9"}, {"Effect", effect}, {"Count", count}, {"Length", "10"},
                            {"Loop", "1"}, {"MDLFile", kScene}, {"Object", "Star.UserModif"}, {"Object2", "Rock"},
                            {"Object3", "Star.UserModif"}, {"File", "hum.wav"}};
        params.insert(params.end(), extra.begin(), extra.end());
        return Make<CStarField>(params);
    }
    // Counts calls that begin with the prefix. Set3DPosition therefore does not count
    // ChannelSet3DPosition, although that contains it.
    int AudioCalls(const std::string& prefix) const {
        int count = 0;
        for (const std::string& call : m_audio->calls) count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    SampleInfoRecorder* m_audio = nullptr;
    std::unique_ptr<CSoundSystem> m_sound;

private:
    // A list, because adding to it does not move the vectors it already holds, and their addresses
    // have been handed out.
    std::list<std::vector<unsigned char>> m_files;
    std::vector<std::string> m_served;
};

// The mean of the corners. It divides by their number, so the draw must not be empty.
Vector3 Centre(const std::vector<RenderVertex>& vertices) {
    Vector3 sum;
    for (const RenderVertex& vertex : vertices) sum = sum + Vector3(vertex.x, vertex.y, vertex.z);
    return sum * (1.0f / static_cast<float>(vertices.size()));
}

TEST_F(SceneLayerTest, SceneLayersAreRegisteredAndAMisspeltNameListsAllTwentyThree) {
    const std::pair<const char*, const char*> rows[] = {
        {"FocalMDL", "CFocalMDL"}, {"DotEffect", "CDotEffect"}, {"TrouDuVers", "CTrouDuVers"}};
    for (const auto& [script, className] : rows) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, script));
        ASSERT_NE(layer, nullptr) << script;
        EXPECT_STREQ(layer->GetClassName(), className);
    }
    try {
        // Create throws before it returns, so there is no layer to release here.
        CLayerFactory::Get().Create(&m_device, "TrouDuVer");
        FAIL() << "a misspelt name was found";
    } catch (const CUserException& error) {
        const std::string message = error.GetMessage();
        size_t listed = 0;
        // Each name in the message starts a line of its own with a dash, so counting the line
        // starts counts the registered layers. Registering one more layer changes the expected 23.
        for (size_t at = message.find("\r\n - "); at != std::string::npos; at = message.find("\r\n - ", at + 1)) ++listed;
        EXPECT_EQ(listed, 23u) << message;
        // The line end is part of the text searched for, so a longer name with the same beginning
        // does not match.
        for (const char* name : {" - FocalMDL\r\n", " - DotEffect\r\n", " - TrouDuVers\r\n"})
            EXPECT_NE(message.find(name), std::string::npos) << name;
    }
}

TEST_F(SceneLayerTest, SceneLayerErrorsStopTheShowWithTheirMessages) {
    struct Case {
        const char* scriptName;
        ParamList params;
        const char* message;
    };
    // Each row names valid parts up to the one that fails, so Init gets as far as the step whose
    // message is expected. The missing sample, for one, comes with three meshes that exist.
    const Case cases[] = {
        {"FocalMDL", {{"MDLFile", "gone.kyrelmdl4"}}, "Unable to open [gone.kyrelmdl4]"},
        {"DotEffect", {{"MDLFile", kScene}, {"CurrentCamera", "Nope"}}, "Could not find any camera named [Nope]"},
        {"TrouDuVers", {{"MDLFile", "bare.kyrelmdl4"}}, "Cannot find meshe [Cylinder01.UserModif]"},
        {"StarField", {{"Effect", "2"}, {"MDLFile", kScene}, {"Object", "Star.UserModif"}, {"Object2", "Nope"}},
         "Cannot find meshe [Nope]"},
        {"StarField", {{"Effect", "3"}, {"MDLFile", kScene}, {"Object", "Rock"}, {"Object2", "Rock"}, {"Object3", "Rock"},
                       {"File", "missing.wav"}},
         "Cannot open file [missing.wav]"},
    };
    for (const Case& c : cases) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, c.scriptName));
        // The parameters are set outside the try block: the errors belong to Init, and one thrown
        // here would fail the test.
        for (const auto& [name, value] : c.params) layer->SetParam(name, value);
        try {
            layer->Init();
            ADD_FAILURE() << c.message << " was not raised";
        } catch (const CUserException& error) {
            EXPECT_NE(error.GetMessage().find(c.message), std::string::npos) << error.GetMessage();
        }
    }
    // From here on the audio layer refuses sample data, so this part has to follow the rows above.
    m_audio->acceptData = false;
    try {
        MakeFlight("2", "3");
        ADD_FAILURE() << "a refused sample was accepted";
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "Unknown SoundSystem error.");
    }
}

TEST_F(SceneLayerTest, FocalDrawsTheSceneIntoItsTargetAndOnScreenThenTheMaskedSheet) {
    auto focal = Make<CFocalMDL>({{"MDLFile", kScene}, {"AlphaMap", "pic_alpha.png"}, {"RisingTime", "2"}, {"StableTime", "5"}});
    ASSERT_EQ(focal->GetRenderTexture()->GetWidth(), CFocalMDL::kRenderSize);
    // One second into a rise of two gives an intensity of 0.5, which the sheet shows as 0.5 * 255
    // cut down to 127.
    auto draws = TickAt(*focal, {1.0f});  // halfway up
    ASSERT_GE(draws.size(), 3u);
    // The scene is drawn twice and the sheet once, so the total is odd: 7 draws would be 3 into
    // the target, 3 on screen and 1 sheet. An even total fails the next check.
    const size_t sceneDraws = (draws.size() - 1) / 2;
    ASSERT_EQ(draws.size(), sceneDraws * 2 + 1);
    for (size_t n = 0; n < sceneDraws; ++n) {
        EXPECT_EQ(draws[n].state.renderTarget, focal->GetRenderTexture()) << n;
        EXPECT_EQ(draws[sceneDraws + n].state.renderTarget, nullptr) << n;
    }
    const RecordedDraw& sheet = draws.back();
    ASSERT_EQ(sheet.type, kTriangleStrip);
    ASSERT_EQ(sheet.vertices.size(), 4u);
    EXPECT_EQ(AlphaOf(sheet.vertices[0]), 127);
    EXPECT_EQ(BoundsOf(sheet.vertices).maxX, 10.0f);
    EXPECT_EQ(BoundsOf(sheet.vertices).maxY, 7.5f);  // the screen's 480 / 640
    // Mask and render share one set of coordinates, so each point of the mask governs the same
    // point of the picture.
    EXPECT_EQ(sheet.vertices[0].u1, sheet.vertices[0].u0);
    EXPECT_EQ(sheet.state.stages[0].texture, focal->GetMaskTexture());
    EXPECT_EQ(sheet.state.stages[1].texture, focal->GetRenderTexture());
    EXPECT_TRUE(sheet.state.alphaBlend);
    EXPECT_FALSE(sheet.state.zBuffer);
    EXPECT_EQ(sheet.state.srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(focal->GetMaskTexture()->GetName(), "chromic.jpg");
    // Both stages are emptied, so the render texture is not still bound for reading when the next
    // frame draws into it.
    EXPECT_EQ(m_device.GetState().stages[0].texture, nullptr);
    EXPECT_EQ(m_device.GetState().stages[1].texture, nullptr);
}

TEST_F(SceneLayerTest, DotsFollowTheBlueOfTheSmallRenderAndTheModifiersDrawIntoIt) {
    auto dots = Make<CDotEffect>({{"MDLFile", kScene}, {"CurrentCamera", "Cam"}, {"Texture", "pic.png"}});
    EXPECT_EQ(dots->GetName().rfind("MDLPlayer Layer [", 0), 0u);
    ScriptEvent probe;
    probe.op = EventOp::Create;
    probe.name = "TargetProbe";
    // The probe is created through an event, the way a script adds a modifier to the player.
    dots->ApplyChildren({probe}, TestFrame());
    ASSERT_EQ(dots->GetModifiers().size(), 1u);

    // What the scene left in the render: full blue top left, half blue bottom right.
    CTexture* render = dots->GetRenderTexture();
    int pitch = 0;
    auto* pixels = static_cast<uint8_t*>(render->LockPixels(&pitch));
    ASSERT_NE(pixels, nullptr);
    // The first byte of a four-byte pixel is its blue, the channel that sets the size of the dots.
    pixels[0] = 0xFF;
    // The row offset uses the pitch, since a locked row may be longer than 64 * 4 bytes.
    pixels[63 * pitch + 63 * 4] = 0x80;
    render->UnlockPixels();

    auto draws = TickAt(*dots, {0.5f});
    EXPECT_EQ(CTargetProbe::Steps(), (std::vector<std::string>{"pre into target", "render into target"}));
    // Blue is reduced to steps of eight: 255 becomes 31 and 128 becomes 16. The pixels written
    // above must survive the tick for this, which they do because the recording device does not
    // paint over them.
    EXPECT_EQ(dots->Values()[0], 31);
    EXPECT_EQ(dots->Values()[63 * 64 + 63], 16);
    EXPECT_EQ(dots->Values()[1], 0);
    ASSERT_GT(draws.size(), 4096u);
    // The last 4096 draws are the dots, one for each of 64 by 64 pixels. Whatever comes before
    // them is the scene.
    const size_t first = draws.size() - 4096;
    for (size_t n = 0; n < first; ++n) EXPECT_EQ(draws[n].state.renderTarget, render) << n;
    // The height of one dot's cell: a view of 45 degrees is 4.14 high at a distance of 5, and a
    // 64th of that is about 0.065. The width follows the 4 to 3 shape of the screen.
    const float cell = 2.0f * 5.0f * std::tan(0.7853982f / 2.0f) / 64.0f;
    const LayerBounds full = BoundsOf(draws[first].vertices);
    EXPECT_NEAR(full.maxY - full.minY, cell, 1e-5f);
    EXPECT_NEAR(full.maxX - full.minX, cell * 640.0f / 480.0f, 1e-5f);
    EXPECT_LT(full.maxX, 0.0f);  // the first dot is the top-left one
    EXPECT_GT(full.minY, 0.0f);
    const LayerBounds half = BoundsOf(draws.back().vertices);
    // The dot's size goes by its value out of 31, so 16 fills a little over half of its cell.
    EXPECT_NEAR(half.maxY - half.minY, cell * 16.0f / 31.0f, 1e-5f);
    // A value of 0 still makes a draw, only one without size, so dot n remains draw first + n.
    const LayerBounds none = BoundsOf(draws[first + 1].vertices);
    EXPECT_EQ(none.maxY - none.minY, 0.0f);
    for (size_t n = first; n < draws.size(); ++n) {
        ASSERT_EQ(draws[n].vertices.size(), 4u);
        ASSERT_EQ(draws[n].vertices[0].diffuse, 0xFFFFFFFFu) << "opaque, so that the dots show";
        ASSERT_EQ(draws[n].state.renderTarget, nullptr);
    }
    EXPECT_EQ(draws.back().state.stages[0].texture->GetName(), "pic.png");
}

TEST_F(SceneLayerTest, TunnelBendsIntoItsTargetWithTheLayersPictureAndGivesTheMeshBack) {
    auto tunnel = Make<CTrouDuVers>({{"MDLFile", kScene}, {"Texture", "pic.png"}, {"RisingTime", "1"}, {"StableTime", "5"}});
    CMeshe* meshe = tunnel->GetTunnel();
    ASSERT_NE(meshe, nullptr);
    ASSERT_TRUE(meshe->HasFlags(kFlagAlpha));
    EXPECT_TRUE(meshe->HasFlags(kFlagUserModif));
    // Noted before the tick, because the layer puts its own picture in this slot while it draws
    // the tunnel.
    CTexture* ownMap = meshe->material->textures[0];
    // A copy of the vertices at rest, used both to work out the bend and to check that it has been
    // undone.
    const std::vector<RenderVertex> rest = meshe->sourceVertices;

    const float tau = 0.5f, i = 0.5f;
    auto draws = TickAt(*tunnel, {tau});
    ASSERT_EQ(draws.size(), 2u);
    const RecordedDraw& bent = draws[0];
    EXPECT_EQ(bent.state.renderTarget, tunnel->GetRenderTexture());
    EXPECT_EQ(bent.state.stages[0].texture->GetName(), "pic.png");
    EXPECT_TRUE(bent.state.fog);
    ASSERT_EQ(bent.vertices.size(), rest.size());
    const RenderVertex& was = rest[0];
    const float f = 0.1f * was.z;
    // The sideways push grows with the square of the depth and with the intensity, so the near end
    // hardly moves. At z = 1 it comes to little more than 0.001.
    const float j = 0.6f * i * f * f * std::cos(f + 2 * tau) * std::sin(f + 3 * tau);
    EXPECT_NEAR(bent.vertices[0].x, was.x * (1 + 0.02f * was.z) + j * std::sin(f + tau), 1e-5f);
    EXPECT_NEAR(bent.vertices[0].y, was.y * 0.9f * (1 + 0.02f * was.z) + j * std::cos(f + tau), 1e-5f);
    // The picture slides along the tunnel, kept to one turn by the remainder: 1.6 * 0.5 * 0.5
    // gives a shift of 0.4.
    EXPECT_NEAR(bent.vertices[0].v0, was.v0 - std::fmod(1.6f * tau * i, 1.0f), 1e-5f);

    const RecordedDraw& sheet = draws[1];
    EXPECT_EQ(sheet.state.renderTarget, nullptr);
    EXPECT_EQ(sheet.state.stages[0].texture, tunnel->GetRenderTexture());
    // The sheet has 41 by 41 vertices and so 40 by 40 cells, with six indices to a cell: 9600 in
    // all.
    ASSERT_EQ(sheet.vertices.size(), 41u * 41u);
    EXPECT_EQ(sheet.indices.size(), 40u * 40u * 6u);
    EXPECT_EQ(sheet.vertices[0].diffuse, 0x77FFFFFFu);
    EXPECT_NEAR(sheet.vertices[0].x, -27.5f, 1e-5f);
    // The factor 1 - i makes the bulge vanish at full intensity. Here it is 12.5 * sin(5) *
    // sin(2.356), about -8.5, at the middle vertex.
    const float bulge = 25 * (1 - i) * std::sin(10 * tau) * std::sin((i + 1) * 3.14159265f / 2);
    EXPECT_NEAR(sheet.vertices[20 + 20 * 41].z, bulge, 1e-4f);
    EXPECT_TRUE(sheet.state.lighting);
    EXPECT_EQ(sheet.state.srcBlend, kBlendOne);
    EXPECT_EQ(sheet.state.destBlend, kBlendOne);

    // The mesh has its own map, switch and vertices again, and the device is left plain.
    EXPECT_EQ(meshe->material->textures[0], ownMap);
    EXPECT_TRUE(meshe->HasFlags(kFlagAlpha));
    ASSERT_EQ(meshe->sourceVertices.size(), rest.size());
    for (size_t n = 0; n < rest.size(); ++n) ASSERT_EQ(meshe->sourceVertices[n].x, rest[n].x) << n;
    EXPECT_FALSE(m_device.GetState().lighting);
    EXPECT_FALSE(m_device.GetState().alphaBlend);
    EXPECT_FALSE(m_device.GetState().fog);

    draws = TickAt(*tunnel, {3.0f});  // stable: no bulge
    ASSERT_EQ(draws.size(), 2u);
    for (const RenderVertex& vertex : draws[1].vertices) ASSERT_EQ(vertex.z, 0.0f);
}

TEST_F(SceneLayerTest, FlyingMeshesPlayOneVoiceEachOnARingOrOneForTheBox) {
    struct Case {
        const char* effect;
        const char* load;
        float maxDistance;
        int voices;
        int placedPerFrame;
    };
    // Effect 2 plays a voice for each object and places all four every frame. Effect 3 plays and
    // places a single one, although its sample is loaded for four as well.
    const Case cases[] = {{"2", "SampleLoad(300,4,0x4c)", 100.0f, 4, 4}, {"3", "SampleLoad(300,4,0x4c)", 40.0f, 1, 1}};
    for (const Case& c : cases) {
        m_audio->calls.clear();
        // Handles start again at 100 for each case, so the sample is 100 and the first voice 101
        // in both.
        m_audio->nextHandle = 100;
        auto flight = MakeFlight(c.effect, "4");
        EXPECT_EQ(m_audio->Joined(), std::string(c.load) + "\nSampleGetInfo(100)\nSampleSetInfo(100)\nSet3DFactors\n");
        EXPECT_EQ(m_audio->written.minDistance, 2.0f) << c.effect;
        EXPECT_EQ(m_audio->written.maxDistance, c.maxDistance) << c.effect;
        // The first frame starts the voices; the second must move them without starting them
        // again.
        for (int frame = 1; frame <= 2; ++frame) {
            m_audio->calls.clear();
            TickAt(*flight, {0.01f * frame});
            EXPECT_EQ(AudioCalls("SamplePlay3D"), frame == 1 ? c.voices : 0) << c.effect;
            EXPECT_EQ(AudioCalls("ChannelSetAttributes(101,0,100,0)"), frame == 1 ? 1 : 0) << c.effect;
            EXPECT_EQ(AudioCalls("Set3DPosition"), 1) << c.effect;
            EXPECT_EQ(AudioCalls("ChannelSet3DPosition"), c.placedPerFrame) << c.effect;
            // Applying comes last, after the listener and the voices have been placed, so the
            // frame's positions take effect together.
            EXPECT_EQ(m_audio->calls.back(), "Apply3D") << c.effect;
        }
        EXPECT_EQ(flight->Channels().size(), static_cast<size_t>(c.voices));
        m_audio->calls.clear();
        flight->Release();
        // Release stops each voice once and frees the sample they share a single time.
        EXPECT_EQ(AudioCalls("ChannelStop"), c.voices) << c.effect;
        EXPECT_EQ(AudioCalls("SampleFree(100)"), 1) << c.effect;
    }
}

TEST_F(SceneLayerTest, RingMeshesTumbleAtTheirObjectsAndTheMeshesGetTheirVerticesBack) {
    auto flight = MakeFlight("2", "6", {{"PlaneScale", "4,4,1"}});
    // The ring lies at z = -Length, which is 10 by default in MakeFlight.
    for (const CStarField::Star& star : flight->Stars()) EXPECT_EQ(star.position.z, -10.0f);
    auto draws = TickAt(*flight, {0.3f});
    ASSERT_EQ(draws.size(), 6u);
    for (size_t k = 0; k < draws.size(); ++k) {
        // A cube about its pivot keeps its centre where the object is, whatever the turn and the scale.
        const Vector3 centre = Centre(draws[k].vertices);
        const Vector3& at = flight->Stars()[k].position;
        EXPECT_NEAR(centre.x, at.x, 1e-4f) << k;
        EXPECT_NEAR(centre.y, at.y, 1e-4f) << k;
        EXPECT_NEAR(centre.z, at.z, 1e-4f) << k;
        // Meshes are scaled by a tenth of their speed, so at speed 2 a corner of the cube is 0.2 *
        // sqrt(3), about 0.35, from its centre.
        const float s = 0.1f * flight->Stars()[k].speed;
        const Vector3 corner(draws[k].vertices[0].x, draws[k].vertices[0].y, draws[k].vertices[0].z);
        EXPECT_NEAR(Length(corner - centre), s * std::sqrt(3.0f), 1e-4f) << k;  // the unit cube's corner, scaled
        EXPECT_EQ(draws[k].vertices.size(), 8u);
    }
    CMeshe* star = flight->GetScene()->FindMeshe("Star.UserModif");
    CMeshe* rock = flight->GetScene()->FindMeshe("Rock");
    // The flag is there although the name lacks .UserModif: the layer needs this mesh's vertices
    // within reach to turn it.
    EXPECT_TRUE(rock->HasFlags(kFlagUserModif));
    for (CMeshe* meshe : {star, rock})
        for (size_t n = 0; n < meshe->sourceVertices.size(); ++n)
            ASSERT_EQ(meshe->sourceVertices[n].x, meshe->workingVertices[n].x) << meshe->GetName();

    // Fast objects pass z = 50 and come back on the ring until the stable phase ends.
    auto fast = MakeFlight("2", "6", {{"Speed", "400"}});
    // At a speed of 400, half a second alone covers 200 units, well past 50. The objects are put
    // back on the ring within the same tick, at exactly -10.
    TickAt(*fast, {0.5f});
    for (const CStarField::Star& star : fast->Stars()) EXPECT_EQ(star.position.z, -10.0f);
}

TEST_F(SceneLayerTest, BoxMeshesAreDrawnOnlyNearerThanTheViewer) {
    // A box of no depth puts every object at z = -Length, whatever the random numbers; without SpeedDelta all
    // fly at Speed. Still objects stay there; moving ones have gone 0.015 to 5.01 units on by t = 0.01 (born up
    // to five seconds early, at least 0.005 s). So each row puts all six on one side of z = 5, or on it.
    struct Case {
        const char* length;
        const char* speed;
        size_t drawn;
    } cases[] = {
        {"10", "0", 6},      // z = -10
        {"-4.995", "0", 6},  // z = 4.995
        {"-5", "0", 0},      // z = 5: not nearer
        {"-30", "0", 0},     // z = 30
        {"-4.995", "1", 0},  // z >= 5.01: the flight is applied before the depth test
        {"10", "1", 6},      // z <= -4.99
    };
    for (const Case& c : cases) {
        // Length and Speed override the defaults of MakeFlight because they are set later.
        auto flight = MakeFlight("3", "6", {{"PlaneScale", "4,4,0"}, {"Length", c.length}, {"Speed", c.speed},
                                            {"SpeedDelta", "0"}});
        auto draws = TickAt(*flight, {0.01f});
        EXPECT_EQ(draws.size(), c.drawn) << "Length " << c.length << ", Speed " << c.speed;
    }

    // A deep box: the objects spread over z = -30 ... 10, and exactly those still nearer than 5 are drawn.
    auto flight = MakeFlight("3", "20", {{"PlaneScale", "4,4,40"}});
    // The depth of 40 is centred on -Length: -10 less 20 and -10 plus 20.
    for (const CStarField::Star& star : flight->Stars()) {
        EXPECT_GE(star.position.z, -30.0f);
        EXPECT_LE(star.position.z, 10.0f);
    }
    auto draws = TickAt(*flight, {0.01f});
    size_t near = 0;
    // Counted after the tick, since the layer tests the depth of the moved objects, not of their
    // starting places.
    for (const CStarField::Star& star : flight->Stars()) near += star.position.z < 5.0f ? 1 : 0;
    EXPECT_EQ(draws.size(), near);
}

TEST_F(SceneLayerTest, MeshFlightCountsAndMissingPartsAreHandledSoundly) {
    // No objects: nothing drawn, and the sample still takes one playback.
    auto empty = MakeFlight("2", "0");
    // The number of playbacks is at least 1, even when there is no object to play for.
    EXPECT_EQ(m_audio->calls[0], "SampleLoad(300,1,0x4c)");
    EXPECT_TRUE(TickAt(*empty, {0.1f}).empty());
    EXPECT_THROW(MakeFlight("2", "100000000"), CUserException);

    // Without a sound system the objects still fly.
    SetPartAudio(nullptr);
    // No depth, no speed and a Length of -1 put the four objects at z = 1, nearer than 5, so all
    // of them have to be drawn.
    auto silent = MakeFlight("3", "4", {{"PlaneScale", "1,1,0"}, {"Length", "-1"}, {"Speed", "0"}});
    EXPECT_EQ(TickAt(*silent, {0.01f}).size(), 4u);
    EXPECT_EQ(silent->GetSample(), 0u);

    // A mesh effect chosen after Init, without its scene, leaves the points in place.
    auto points = Make<CStarField>({{"StableTime", "9"}, {"Count", "5"}, {"Length", "10"}});
    // Effect is changed after Init has run for points, so no scene or meshes were loaded for the
    // new number.
    points->SetParam("Effect", "2");
    auto draws = TickAt(*points, {0.5f});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, kPointList);
}

}  // namespace
