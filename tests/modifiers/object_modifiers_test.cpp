// The object modifiers on the recording device: their states and draws per frame, the messages for
// missing names, MaterialAnim's image sequence, Fog's density and colour fade, Flies facing the camera,
// and 3DSound's calls on the recording audio layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/part_audio.h"
#include "engine/sound_system.h"
#include "modifier_fixture.h"
#include "modifiers/3d_sound.h"
#include "modifiers/anim_gfx.h"
#include "modifiers/eclosion.h"
#include "modifiers/flies.h"
#include "modifiers/fog_modifier.h"
#include "modifiers/glow2.h"
#include "modifiers/glow_effect.h"
#include "modifiers/object_rays.h"
#include "render/texture.h"
#include "scene/object_flags.h"
#include "support/image_builder.h"
#include "support/recording_audio_layer.h"

using namespace mdl4;

namespace {

// Gives each test a freshly built scene, so a modifier may swap textures or set flags without
// touching the next test. Ball carries the textured material Paint, Beam.UserRead has the name
// ending that Rays asks for, and Spot stands at (1, 2, 3), three different values, so that
// mixed-up axes show.
class ObjectModifiers : public ModifierTest {
protected:
    void SetUp() override {
        ModifierTest::SetUp();
        Mdl4Chunk root = Root(100);
        root.Add(Material("Paint", {{"diffuse", "pic.png"}}));
        root.Add(CubeMeshe("Ball", {0, 0, 0}, "Paint"));
        root.Add(CubeMeshe("Beam.UserRead", {5, 0, 0}));
        root.Add(CubeMeshe("Spot", {1, 2, 3}));
        // The two cameras share one eye and look opposite ways along z: Front towards the origin,
        // with Spot ahead of it, and Away towards z = -20, with Spot behind it.
        root.Add(Camera("Front", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, 0}));
        root.Add(Camera("Away", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, -20}));
        LoadScene(root);
        m_scene->Prepare();
        LookFrom(0.0f, 0.0f, -10.0f);
        // The size matters here: these 64 bytes come back as the first number of the load calls
        // that the sound tests compare.
        WriteBytes("knock.wav", std::vector<unsigned char>(64, 1));
    }

    // Places the device's camera at the given point, aimed at the origin. The planes 1 and 1000
    // are also the fog start and end that the exponential rows of the fog test expect, so the two
    // places must change together. ApplyCamera comes last, once the values are set.
    void LookFrom(float x, float y, float z) {
        const float eye[4] = {x, y, z, 0.0f};
        const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        m_device.SetCameraPosition(eye);
        m_device.SetCameraTarget(target);
        m_device.SetNearPlane(1.0f);
        m_device.SetFarPlane(1000.0f);
        m_device.ApplyCamera();
    }

    // One scene frame through the camera, for the modifiers that test what the scene sees.
    void SeeThrough(const std::string& camera) {
        // The camera is chosen before the draw so that this very frame is seen through it.
        m_scene->SetCurrentCamera(camera);
        m_scene->Draw(0.0f);
    }

    // Looks the material up on each call instead of keeping a texture pointer, so a test can
    // compare the slot before, during and after a modifier swaps its image. Paint must exist; a
    // material without textures gives null.
    CTexture* MaterialTexture() const {
        CMaterial* paint = m_scene->FindMaterial("Paint");
        return paint->textures.empty() ? nullptr : paint->textures[0];
    }
};

// One row of the state table. The type, the blend factors and zWrite describe the last draw alone,
// because one modifier may use several draws with different states, as the Glow2 halo does.
struct DrawCase {
    const char* script;
    ParamList params;
    float time;
    size_t draws;
    PrimitiveType type;  // of the last draw
    BlendFactor src, dest;
    bool zWrite;
};

}  // namespace

// Each row builds its modifier anew, runs one frame and checks the number of draws and the state
// of the last. Blending on and lighting off hold for every row, so they are checked in the loop
// and have no column.
TEST_F(ObjectModifiers, EachModifierDrawsWithItsStates) {
    const DrawCase cases[] = {
        {"Flies", {{"ObjectName", "Spot"}, {"Texture", "pic.png"}, {"FliesCount", "3"}}, 0.5f, 3, kTriangleStrip,
         kBlendInvDestColor, kBlendInvDestColor, false},
        {"GlowEffect", {{"ObjetName", "Ball"}, {"Texture", "white.jpg"}}, 0.5f, 2, kTriangleList, kBlendOne, kBlendOne, true},
        // fmod(0.5, 2 pi) lies in the first quarter: the wave shows.
        {"OndesRadio", {{"ObjetName", "Spot"}, {"Texture", "pic.png"}}, 0.5f, 1, kTriangleStrip, kBlendSrcAlpha,
         kBlendInvSrcAlpha, true},
        {"Eclosion", {{"ObjetName", "Spot"}, {"Texture", "pic.png"}, {"StableTime", "5"}}, 0.5f, 1, kTriangleList,
         kBlendOne, kBlendOne, false},
        {"Eclosion", {{"ObjetName", "Spot"}, {"Texture", "pic.png"}, {"StableTime", "5"}, {"Effect", "1"}}, 0.5f, 1,
         kTriangleList, kBlendOne, kBlendOne, false},
        // The halo: the mesh into the target, then the target on a quad.
        {"Glow2", {{"ObjetName", "Ball"}}, 0.5f, 2, kTriangleStrip, kBlendOne, kBlendOne, false},
        {"Glow2", {{"ObjetName", "Ball"}, {"Texture", "pic.png"}, {"Effect", "1"}}, 0.5f, 1, kTriangleList, kBlendOne,
         kBlendOne, false},
        // Twelve faces at 50 percent: every second face, six rays.
        {"Rays", {{"Object", "Beam.UserRead"}, {"Texture", "pic.png"}}, 0.5f, 6, kTriangleStrip, kBlendOne, kBlendOne,
         false},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.script);
        auto modifier = Make(c.script, c.params);
        auto draws = Frame(*modifier, c.time);
        // Asserted and not just expected: with an empty list the back() calls below would be
        // undefined.
        ASSERT_EQ(draws.size(), c.draws);
        const RecordedState& state = draws.back().state;
        EXPECT_EQ(draws.back().type, c.type);
        EXPECT_TRUE(state.alphaBlend);
        EXPECT_EQ(state.srcBlend, c.src);
        EXPECT_EQ(state.destBlend, c.dest);
        EXPECT_EQ(state.zWrite, c.zWrite);
        EXPECT_FALSE(state.lighting);
    }
}

// One frame at 2.0 s serves the whole table. The time matters to OndesRadio, whose wave is hidden
// there, as 2.0 lies between 1.57 and 3.14. The 3DSound row relies on this fixture installing no
// sound system.
TEST_F(ObjectModifiers, ModifiersThatDrawNothing) {
    const std::pair<const char*, ParamList> cases[] = {
        {"Volumetric", {{"Object", "Spot"}}},
        {"MaterialAnim", {{"Material", "Paint"}, {"Texture", "pic.png white.jpg"}}},
        {"Fog", {{"EndDensity", "0.1"}, {"StableTime", "5"}}},
        // Between pi/2 and pi the wave is hidden.
        {"OndesRadio", {{"ObjetName", "Spot"}, {"Texture", "pic.png"}}},
        // Names these modifiers do not check leave them idle.
        {"GlowEffect", {{"ObjetName", "Nowhere"}, {"Texture", "pic.png"}}},
        {"OndesRadio", {{"ObjetName", "Nowhere"}, {"Texture", "pic.png"}}},
        {"Volumetric", {{"Object", "Nowhere"}}},
        // No sound system (a silent show): the object is found, nothing plays.
        {"3DSound", {{"File", "knock.wav"}, {"Object", "Spot"}}},
        // Counts that give nothing to draw.
        {"Flies", {{"ObjectName", "Spot"}, {"Texture", "pic.png"}, {"FliesCount", "-5"}}},
        {"Rays", {{"Object", "Beam.UserRead"}, {"Texture", "pic.png"}, {"RayPercentage", "0"}}},
    };
    for (const auto& [script, params] : cases) {
        SCOPED_TRACE(script);
        auto modifier = Make(script, params);
        EXPECT_TRUE(Frame(*modifier, 2.0f).empty());
    }
}

// Whole messages are compared, so their exact spelling is part of the contract. A row breaks one
// thing at a time: 3DSound with missing.wav names the existing Spot, so only the file can be the
// cause. Rays fails in two ways, on an unknown name and on a known mesh whose name lacks
// .UserRead.
TEST_F(ObjectModifiers, MissingNamesStopWithTheirMessages) {
    const struct {
        const char* script;
        ParamList params;
        const char* message;
    } cases[] = {
        {"Flies", {{"ObjectName", "Nope"}}, "Cannot find objet [Nope]"},
        {"MaterialAnim", {{"Material", "Nope"}}, "Unable to find material [Nope]"},
        {"Glow2", {{"ObjetName", "Nope"}}, "Cannot find object [Nope]"},
        {"Rays", {{"Object", "Nope"}}, "Cannot find object [Nope]"},
        {"Rays", {{"Object", "Ball"}}, "Must specifiy the [.UserRead] for object [Ball]"},
        {"3DSound", {{"File", "missing.wav"}, {"Object", "Spot"}}, "Cannot open file [missing.wav]"},
        {"3DSound", {{"File", "knock.wav"}, {"Object", "Nope"}}, "Cannot find meshe [Nope]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(InitError(c.script, c.params), c.message);
    }
    // A fly count past what memory should hold stops the show instead of exhausting it.
    EXPECT_THAT(InitError("Flies", {{"ObjectName", "Spot"}, {"Texture", "pic.png"}, {"FliesCount", "100000"}}),
                ::testing::HasSubstr("FliesCount 100000 is more than the modifier can hold"));
}

// An unknown object does not stop the show here, unlike in Flies, Glow2 and Rays: creation
// succeeds, the name goes to the log and the modifier still issues its one draw.
TEST_F(ObjectModifiers, EclosionWithoutItsObjectLogsAndHatchesAtTheOrigin) {
    auto modifier = Make("Eclosion", {{"ObjetName", "Nope"}, {"Texture", "pic.png"}, {"StableTime", "5"}});
    EXPECT_TRUE(Logged("Could not find Nope"));
    EXPECT_EQ(Frame(*modifier, 0.1f).size(), 1u);
}

// Rising runs from 0 to 1 and falling from 1 to 0. The rising curve goes below its starting value
// first, so code using it must cope with a slightly negative intensity. The last check has a
// tolerance because the falling curve need not end on an exact zero.
TEST_F(ObjectModifiers, EclosionEasesItsIntensityInAndOut) {
    EXPECT_FLOAT_EQ(CEclosion::RisingIntensity(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CEclosion::RisingIntensity(1.0f), 1.0f);
    EXPECT_LT(CEclosion::RisingIntensity(0.05f), 0.0f);  // dips just below zero at first
    EXPECT_FLOAT_EQ(CEclosion::FallingIntensity(0.0f), 1.0f);
    EXPECT_NEAR(CEclosion::FallingIntensity(1.0f), 0.0f, 1e-6f);
}

TEST_F(ObjectModifiers, AnEffectOutsideTheTableKeepsTheOneInForce) {
    auto glow = MakeAs<CGlow2>("Glow2", {{"ObjetName", "Ball"}, {"Effect", "1"}});
    // A parameter set on a live modifier acts as an update. The unknown number is refused with a
    // log line, and the draw count confirms which effect is running: the default halo would take
    // two draws, the sparkles take one.
    glow->SetParam("Effect", "7");
    EXPECT_EQ(glow->GetEffect(), 1);
    EXPECT_TRUE(Logged("has no Effect 7"));
    EXPECT_EQ(Frame(*glow, 0.5f).size(), 1u);  // still the sparkles
}

// The image names may be separated by commas, spaces and tabs. The first frame already moves from
// image 0 to image 1, and after the last image the index wraps to 0.
TEST_F(ObjectModifiers, MaterialAnimStepsThroughItsImagesFromTheSecond) {
    CTexture* own = MaterialTexture();
    auto anim = MakeAs<CAnimGfx>("MaterialAnim", {{"Material", "Paint"}, {"Texture", "pic.png, white.jpg\tpic_alpha.png"}});
    ASSERT_EQ(anim->GetTextures().size(), 3u);
    // A change needs more than one second since the previous one. The first comes at 0.0, so 1.0
    // keeps image 1 and 1.01 moves to 2. Counting restarts there: 2.0 is only 0.99 later and
    // stays, while 2.02 is 1.01 later and wraps to 0.
    const struct {
        float time;
        int image;
    } steps[] = {{0.0f, 1}, {0.5f, 1}, {1.0f, 1}, {1.01f, 2}, {2.0f, 2}, {2.02f, 0}, {3.03f, 1}};
    for (const auto& step : steps) {
        Frame(*anim, step.time);
        // Compared as pointers: the material's slot must hold the very texture in the modifier's
        // list.
        EXPECT_EQ(MaterialTexture(), anim->GetTextures()[step.image]) << step.time;
    }
    // Release must put the material's own texture back, or Paint would go on showing the last
    // image of the sequence.
    anim->Release();
    EXPECT_EQ(MaterialTexture(), own);
}

// With one image there is no different one to pick, so the random choice has to accept a repeat.
// Frames 0.25 s apart against a SpeedAnim of 0.1 make a change due again and again, and the index
// must still stay 0.
TEST_F(ObjectModifiers, MaterialAnimAtRandomWithOneImageKeepsIt) {
    auto anim = MakeAs<CAnimGfx>("MaterialAnim", {{"Material", "Paint"}, {"Texture", "white.jpg"}, {"Random", "1"},
                                                  {"SpeedAnim", "0.1"}});
    for (float t = 0.0f; t < 2.0f; t += 0.25f) {
        Frame(*anim, t);
        EXPECT_EQ(anim->GetIndex(), 0);
        EXPECT_EQ(MaterialTexture(), anim->GetTextures()[0]);
    }
}

// With two images, never repeating means alternating. Frames 0.2 s apart exceed the SpeedAnim of
// 0.1, so each is due a change, including the first, which is compared with the index the modifier
// had after its creation.
TEST_F(ObjectModifiers, MaterialAnimAtRandomNeverShowsTheSameImageTwice) {
    auto anim = MakeAs<CAnimGfx>("MaterialAnim", {{"Material", "Paint"}, {"Texture", "pic.png white.jpg"},
                                                  {"Random", "1"}, {"SpeedAnim", "0.1"}});
    int last = anim->GetIndex();
    for (int n = 1; n <= 10; ++n) {
        Frame(*anim, 0.2f * static_cast<float>(n));
        EXPECT_NE(anim->GetIndex(), last);
        last = anim->GetIndex();
    }
}

// Halfway through RisingTime the intensity is half: with RisingTime 2 and EndDensity 0.02, 1 s
// gives 0.5 * 0.02 = 0.01 and 2 s the full 0.02. At 6 s the fog is still inside 2 + 5 = 7 s, so
// the density holds.
TEST_F(ObjectModifiers, FogDensityFollowsTheEnvelope) {
    const struct {
        ParamList params;
        float time;
        int mode;
        float start, end, density;
    } cases[] = {
        // Effect 0, no object: exponential, between the planes of the device.
        {{{"StartDensity", "0"}, {"EndDensity", "0.02"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 1.0f, kFogExp, 1, 1000, 0.01f},
        {{{"StartDensity", "0"}, {"EndDensity", "0.02"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 2.0f, kFogExp, 1, 1000, 0.02f},
        {{{"StartDensity", "0"}, {"EndDensity", "0.02"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 6.0f, kFogExp, 1, 1000, 0.02f},
        // Effect 1, no object: linear, the far end growing with the intensity.
        {{{"Effect", "1"}, {"NearPlane", "1"}, {"FarPlane", "100"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 1.0f,
         kFogLinear, 1, 52, 1},
        {{{"Effect", "1"}, {"NearPlane", "1"}, {"FarPlane", "100"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 3.0f,
         kFogLinear, 1, 100, 1},
        // With an object, the camera 10 from Spot (1, 2, 3) with Radius 20: f = 0.5.
        {{{"Object", "Spot"}, {"Radius", "20"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 1.0f, kFogExp, 1, 1000, 0.5f},
        {{{"Object", "Spot"}, {"Radius", "20"}, {"RisingTime", "2"}, {"StableTime", "5"}}, 3.0f, kFogExp, 1, 1000, 0.0025f},
        // A zero radius keeps the fog clear instead of dividing by it.
        {{{"Object", "Spot"}, {"Radius", "0"}, {"StableTime", "5"}}, 1.0f, kFogExp, 1, 1000, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // The distance to the object drives its fog: from (1, 2, -7) to Spot at (1, 2, 3) is 10
        // along z, and 10 / 20 gives the 0.5 of the table.
        LookFrom(1.0f, 2.0f, -7.0f);
        auto fog = Make("Fog", c.params);
        Frame(*fog, c.time);
        // The live state is read after the frame, so the fog has to stay on once the modifier is
        // done. That includes the zero radius, where it is enabled with density 0 and not switched
        // off.
        const DeviceState& state = m_device.GetState();
        EXPECT_TRUE(state.fog);
        EXPECT_EQ(state.fogMode, c.mode);
        EXPECT_FLOAT_EQ(state.fogStart, c.start);
        EXPECT_FLOAT_EQ(state.fogEnd, c.end);
        EXPECT_NEAR(state.fogDensity, c.density, 1e-5f);
    }
}

TEST_F(ObjectModifiers, FogColourFadesAfterAnUpdate) {
    auto fog = MakeAs<CFogModifier>("Fog", {{"Color", "200,100,0"}, {"NewColor", "0,100,200"}, {"StableTime", "100"}});
    // NewColor is known from the start, yet nothing fades until a parameter is set on the running
    // modifier.
    Frame(*fog, 9.99f);
    EXPECT_EQ(fog->GetCurrentColor(), Vector3(200, 100, 0));
    fog->SetParam("ColorFadeTime", "2");  // the UPDATE at 10 s
    Frame(*fog, 10.0f);
    EXPECT_EQ(fog->GetCurrentColor(), Vector3(200, 100, 0));
    Frame(*fog, 11.0f);
    // The fade counts from the frame at 10.0, so 11.0 is halfway through its 2 s: x falls from 200
    // to 100 and z rises from 0 to 100. Counting from 9.99 would give 99 for x, which the
    // tolerance of 0.01 rejects.
    EXPECT_NEAR(fog->GetCurrentColor().x, 100.0f, 0.01f);
    EXPECT_NEAR(fog->GetCurrentColor().z, 100.0f, 0.01f);
    // The modifier holds components up to 255 while PackColor is given fractions, hence the
    // divisions. Green is 100 at both ends of the fade and does not change.
    EXPECT_EQ(m_device.GetState().fogColor, CRenderDevice::PackColor(100.0f / 255, 100.0f / 255, 100.0f / 255));
    Frame(*fog, 12.01f);
    EXPECT_EQ(fog->GetCurrentColor(), Vector3(0, 100, 200));
    // When the fade ends, Color takes the value of NewColor, so the frame at 20.0 keeps the new
    // colour and does not fall back to the old one.
    EXPECT_EQ(fog->GetParam("Color"), fog->GetParam("NewColor"));
    Frame(*fog, 20.0f);
    EXPECT_EQ(fog->GetCurrentColor(), Vector3(0, 100, 200));
}

// Checks properties that hold at each of the four times instead of exact positions: the quads lie
// across the view, keep their size and stay near the object.
TEST_F(ObjectModifiers, FliesAreQuadsFacingTheCameraAroundTheirObject) {
    LookFrom(10.0f, 5.0f, -10.0f);
    auto flies = MakeAs<CFlies>("Flies", {{"ObjectName", "Spot"}, {"Texture", "pic.png"}, {"FliesCount", "4"},
                                          {"RadiusMin", "2"}, {"RadiusMax", "3"}, {"XScale", "0.5"}});
    const Vector3 spot(1, 2, 3);
    // The direction from the eye given to LookFrom above to its target, the origin. The two sets
    // of numbers must change together.
    const Vector3 view = Normalize(Vector3(0, 0, 0) - Vector3(10, 5, -10));
    for (float t : {0.0f, 0.3f, 7.7f, 30.0f}) {
        auto draws = Frame(*flies, t);
        ASSERT_EQ(draws.size(), 4u);
        for (const RecordedDraw& draw : draws) {
            ASSERT_EQ(draw.vertices.size(), 4u);
            Vector3 corners[4];
            Vector3 centre;
            for (int n = 0; n < 4; ++n) {
                corners[n] = {draw.vertices[n].x, draw.vertices[n].y, draw.vertices[n].z};
                // A quarter of each corner adds up to the middle of the quad, which is taken as
                // the fly's position.
                centre += corners[n] * 0.25f;
            }
            // When no edge from corner 0 has a component along the view, the whole quad is
            // perpendicular to it.
            for (const Vector3& corner : corners) EXPECT_NEAR(Dot(corner - corners[0], view), 0.0f, 1e-4f) << t;
            // XScale applies at Init and again when drawn: a half width of 0.25, the height of 1.
            EXPECT_NEAR(Distance(corners[0], corners[2]), 0.5f, 1e-4f);
            // In strip order corner 1 lies along the height from corner 0 and corner 2 along the
            // width, so the two distances are twice the half sizes.
            EXPECT_NEAR(Distance(corners[0], corners[1]), 2.0f, 1e-4f);
            // Catmull-Rom may swing a little past the walk's radii.
            float radius = Distance(centre, spot);
            // The walk runs between RadiusMin 2 and RadiusMax 3; half a unit of slack is left at
            // either end.
            EXPECT_GT(radius, 1.5f);
            EXPECT_LT(radius, 3.5f);
        }
    }
}

// The modifier borrows the mesh: it draws it with another texture, then again as a displaced wire
// shell. The checks after the frame make sure that the texture, the wire flag, the fill mode and
// the vertices are back as they were.
TEST_F(ObjectModifiers, GlowEffectLeavesTheMeshAsItFoundIt) {
    CMeshe* ball = m_scene->FindMeshe("Ball");
    CTexture* own = MaterialTexture();
    auto glow = Make("GlowEffect", {{"ObjetName", "Ball"}, {"Texture", "white.jpg"}});
    EXPECT_TRUE(ball->HasFlags(kFlagUserModif));
    auto draws = Frame(*glow, 0.5f);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.stages[0].texture->GetName(), "white.jpg");
    // The shell's red at t = 0.5: 49 cos(5 - sin 0.5) + 49 sin(cos 0.5 + 5) + 149
    // = 49 cos(4.52057) + 49 sin(5.87758) + 149 = -9.34 - 19.33 + 149 = 120.32, truncated to 120.
    const uint32_t red = 120u * 65536u;
    // The whole 32-bit colour is compared, so alpha, green and blue must be zero: the level 120
    // sits in the red byte alone, 120 * 65536 = 0x780000.
    for (const RenderVertex& vertex : draws[1].vertices) EXPECT_EQ(vertex.diffuse, red);
    EXPECT_NE(draws[1].vertices[0].x, draws[0].vertices[0].x);
    EXPECT_EQ(MaterialTexture(), own);
    EXPECT_FALSE(ball->HasFlags(kFlagWire));
    EXPECT_EQ(draws[1].state.fill, kFillWireframe) << "the shell is drawn as a wire";
    EXPECT_EQ(m_device.GetState().fill, kFillSolid) << "and what comes after the scene is filled again";
    ASSERT_EQ(m_device.CountCalls("VB.DrawIndexed"), 2);
    // The vertex buffer holds the rest geometry again.
    m_device.ResetLog();
    // With the log emptied, the last recorded draw is this plain one. Its first x must equal that
    // of the unshifted draw exactly, which fails if the shell's vertices are left in the buffer.
    m_scene->DrawMeshe(ball);
    EXPECT_EQ(m_device.Draws().back().vertices[0].x, draws[0].vertices[0].x);
}

TEST_F(ObjectModifiers, Glow2HaloDrawsTheMeshIntoItsTargetAndShowsIt) {
    // Comes before the modifier's frame: Glow2 draws nothing unless the scene has seen the mesh.
    SeeThrough("Front");
    auto glow = Make("Glow2", {{"ObjetName", "Spot"}});
    const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto draws = Frame(*glow, 0.5f);
    ASSERT_EQ(draws.size(), 2u);
    // The first draw goes into a texture without depth test, blending or culling. The second has
    // no render target set, so it goes to the screen, and it must use that same texture.
    CTexture* rendered = draws[0].state.renderTarget;
    ASSERT_NE(rendered, nullptr);
    EXPECT_FALSE(draws[0].state.zBuffer);
    EXPECT_FALSE(draws[0].state.alphaBlend);
    EXPECT_EQ(draws[0].state.cull, kCullNone);
    EXPECT_EQ(draws[1].state.renderTarget, nullptr);
    EXPECT_EQ(draws[1].state.stages[0].texture, rendered);
    EXPECT_TRUE(draws[1].state.zBuffer);
    // The mesh was seen looking at it; the camera looks where it did before.
    EXPECT_NE(draws[0].state.view, draws[1].state.view);
    // A byte comparison with the target that LookFrom set. The sizeof covers the four floats
    // because target is an array here and not a pointer.
    EXPECT_EQ(std::memcmp(m_device.GetCameraTarget(), target, sizeof target), 0);
    // The halo's quad is drawn with depth writes off, so finding them on shows that the modifier
    // restores them.
    EXPECT_TRUE(m_device.GetState().zWrite);
}

// Runs with the fog off and then on, because a modifier that simply ended by enabling or disabling
// it would pass one of the two. The halo itself is drawn without fog in both.
TEST_F(ObjectModifiers, Glow2DrawsOnlyAMeshInViewAndKeepsTheFogAsItWas) {
    for (bool fog : {false, true}) {
        m_device.EnableFog(fog);
        SeeThrough("Away");
        auto glow = Make("Glow2", {{"ObjetName", "Spot"}});
        EXPECT_TRUE(Frame(*glow, 0.5f).empty());
        EXPECT_EQ(m_device.GetState().fog, fog);
        // The same modifier now draws, so visibility is judged at each frame and not fixed at
        // creation.
        SeeThrough("Front");
        auto draws = Frame(*glow, 0.5f);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_FALSE(draws[1].state.fog);
        EXPECT_EQ(m_device.GetState().fog, fog);
    }
}

// Size and alpha both follow |sin t|. At 0.5 s that is 0.479, so the alpha is 122 and the width
// with XScale 2 is 2 * (0.479 + 2) = 4.959. With a limited life the pulse is 4.794; 255 times that
// is 1222, whose low eight bits are 1222 - 4 * 256 = 198.
TEST_F(ObjectModifiers, OndesRadioPulsesWithTheSineOfItsTime) {
    const float s = std::fabs(std::sin(0.5f));
    const struct {
        const char* lifeTime;
        float pulse;
        int alpha;
    } cases[] = {
        {"-1", s, static_cast<int>(s * 255.0f)},
        // A limited life pulses ten times wider; only the low eight bits of the alpha count.
        {"5", 10.0f * s, static_cast<int>(10.0f * s * 255.0f) & 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lifeTime);
        auto waves = Make("OndesRadio", {{"ObjetName", "Spot"}, {"Texture", "pic.png"}, {"XScale", "2"},
                                         {"LifeTime", c.lifeTime}});
        auto draws = Frame(*waves, 0.5f);
        ASSERT_EQ(draws.size(), 1u);
        const LayerBounds bounds = BoundsOf(draws[0].vertices);
        // The pulse is added to the half width and half height and does not multiply them, so both
        // sides grow by the same amount.
        EXPECT_NEAR(bounds.maxX - bounds.minX, 2.0f * (c.pulse + 2.0f), 1e-4f);
        EXPECT_NEAR(bounds.maxY - bounds.minY, 2.0f * (c.pulse + 1.0f), 1e-4f);
        EXPECT_NEAR((bounds.maxX + bounds.minX) / 2.0f, 1.0f, 1e-4f);  // at Spot (1, 2, 3)
        for (const RenderVertex& vertex : draws[0].vertices) EXPECT_EQ(AlphaOf(vertex), c.alpha);
        EXPECT_EQ(draws[0].state.cull, kCullNone);
        EXPECT_FALSE(draws[0].state.zBuffer);
    }
}

// Two waves of height 49 around 149 reach 149 - 98 = 51 at the lowest and 149 + 98 = 247 at the
// highest, so the level fits a colour byte without clamping.
TEST_F(ObjectModifiers, GlowEffectShellLevelStaysInItsRange) {
    for (float t = 0.0f; t < 20.0f; t += 0.01f) {
        int level = CGlowEffect::ShellLevel(t);
        EXPECT_GE(level, 51);
        EXPECT_LE(level, 247);
    }
}

// The step is 100 divided by the percentage, and one face in that many carries a ray: 25 percent
// gives step 4 and 12 / 4 = 3 rays. Above 100 percent the step stays at 1. Zero and below give
// step 0, which means no rays and must not serve as a loop increment or a divisor.
TEST_F(ObjectModifiers, RaysLeaveFromTheFacesAtTheirStep) {
    const struct {
        const char* percentage;
        int step, rays;
    } cases[] = {{"50", 2, 6}, {"100", 1, 12}, {"25", 4, 3}, {"1000", 1, 12}, {"0", 0, 0}, {"-5", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage);
        auto rays = MakeAs<CObjectRays>("Rays", {{"Object", "Beam.UserRead"}, {"Texture", "pic.png"}, {"RayPercentage", c.percentage}});
        EXPECT_EQ(rays->GetFaceStep(), c.step);
        EXPECT_EQ(rays->GetRayCount(), c.rays);
    }
    // RaySizeDelta 0 takes the variation out of the length, so the 10 of RaySize can be checked
    // below.
    auto rays = Make("Rays", {{"Object", "Beam.UserRead"}, {"Texture", "pic.png"}, {"Color", "255,128,0"}, {"RaySize", "10"}, {"RaySizeDelta", "0"}});
    auto draws = Frame(*rays, 0.5f);
    ASSERT_EQ(draws.size(), 6u);
    const RecordedDraw& ray = draws[0];
    EXPECT_EQ(ray.vertices[0].diffuse, 0x00FF8000u);
    // The far corners are black, which adds nothing under the one-to-one blending of Rays, so the
    // ray fades out along its length.
    EXPECT_EQ(ray.vertices[2].diffuse, 0u);
    // Each far corner is its near corner pushed 10 further out from the mesh's centre.
    for (int n = 0; n < 2; ++n) {
        Vector3 near(ray.vertices[n].x, ray.vertices[n].y, ray.vertices[n].z);
        Vector3 far(ray.vertices[n + 2].x, ray.vertices[n + 2].y, ray.vertices[n + 2].z);
        // Length measures from the origin of the mesh's own space, which is the cube's centre, so
        // only a push straight outwards adds the full 10.
        EXPECT_NEAR(Length(far) - Length(near), 10.0f, 1e-4f);
    }
    // Element 12 is the x translation: the vertices stay in the mesh's space and the world matrix
    // moves them to x = 5.
    EXPECT_FLOAT_EQ(ray.state.world[12], 5.0f);  // at the mesh's place
}

namespace {

class SoundModifier : public ObjectModifiers {
protected:
    void SetUp() override {
        ObjectModifiers::SetUp();
        auto audio = std::make_unique<CRecordingAudioLayer>();
        // The raw pointer is taken before the move, since the sound system owns the layer
        // afterwards. It stays usable only until m_sound is reset.
        m_audio = audio.get();
        m_sound = std::make_unique<CSoundSystem>(std::move(audio));
        SetPartAudio(m_sound.get());
    }
    void TearDown() override {
        // The shared pointer is cleared before the sound system is destroyed, so that nothing can
        // reach a dead object through it. The scene is torn down last.
        SetPartAudio(nullptr);
        m_sound.reset();
        ObjectModifiers::TearDown();
    }

    CRecordingAudioLayer* m_audio = nullptr;
    std::unique_ptr<CSoundSystem> m_sound;
};

}  // namespace

// Follows one module from loading to release. The handle 100 given at loading is the one later
// calls carry, and the two distances are set at loading, before anything plays.
TEST_F(SoundModifier, AModulePlaysFromTheObjectHeardFromTheCamera) {
    LookFrom(4.0f, 5.0f, -6.0f);
    auto sound = Make("3DSound", {{"File", "knock.wav"}, {"Object", "Spot"}});
    EXPECT_EQ(m_audio->Joined(), "MusicLoad(64,0x81)\nChannelSet3DAttributes(100)\n");
    EXPECT_EQ(m_sound->GetLevelChannel(), 100u);
    EXPECT_FLOAT_EQ(m_audio->minDistance, 35.0f);
    EXPECT_FLOAT_EQ(m_audio->maxDistance, 1000.0f);

    m_audio->calls.clear();
    // Playback starts once, on the first frame; the second frame only updates the positions of the
    // listener and the channel.
    Frame(*sound, 0.5f);
    Frame(*sound, 0.6f);
    EXPECT_EQ(m_audio->Joined(),
              "MusicPlay(100)\nSet3DPosition\nChannelSet3DPosition(100)\nApply3D\n"
              "Set3DPosition\nChannelSet3DPosition(100)\nApply3D\n");
    EXPECT_FLOAT_EQ(m_audio->listenerPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(m_audio->listenerPosition.y, 5.0f);
    EXPECT_FLOAT_EQ(m_audio->listenerPosition.z, -6.0f);
    // Facing from the camera to its target (the origin), not towards the target as a direction.
    EXPECT_FLOAT_EQ(m_audio->listenerFront.x, -4.0f);
    // Target minus eye, not normalised: (0 - 4, 0 - 5, 0 + 6) = (-4, -5, 6).
    EXPECT_FLOAT_EQ(m_audio->listenerFront.y, -5.0f);
    EXPECT_FLOAT_EQ(m_audio->listenerFront.z, 6.0f);
    EXPECT_FLOAT_EQ(m_audio->listenerTop.y, 1.0f);     // no roll
    EXPECT_FLOAT_EQ(m_audio->channelPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(m_audio->channelPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(m_audio->channelPosition.z, 3.0f);

    m_audio->calls.clear();
    // Destroying the modifier stops the channel first and frees the music after it. The sound
    // system is still alive here, as TearDown runs later.
    sound.reset();
    EXPECT_EQ(m_audio->Joined(), "ChannelStop(100)\nMusicFree(100)\n");
}

TEST_F(SoundModifier, AFileTheModuleLoaderRefusesPlaysAsALooping3DSample) {
    // Set before Make, because the file is loaded during creation.
    m_audio->acceptMusic = false;
    auto sound = Make("3DSound", {{"File", "knock.wav"}, {"Object", "Spot"}, {"Loop", "1"}});
    // The module loader is tried first and the sample loader only after its refusal. Loop adds
    // 0x04 to both flag values: 0x81 becomes 0x85 here, and the 0x48 of the next test is 0x4c. A
    // sample gets its distances through its info, read and written back, and not through channel
    // attributes.
    EXPECT_EQ(m_audio->Joined(), "MusicLoad(64,0x85)\nSampleLoad(64,1,0x4c)\nSampleGetInfo(100)\nSampleSetInfo(100)\n");
    EXPECT_FLOAT_EQ(m_audio->sampleInfo.minDistance, 35.0f);
    EXPECT_FLOAT_EQ(m_audio->sampleInfo.maxDistance, 1000.0f);
    m_audio->calls.clear();
    Frame(*sound, 0.5f);
    // Playing a sample gives a channel of its own, 101, apart from the sample's handle 100.
    // Positions and the stop go to the channel, the free goes to the sample.
    EXPECT_EQ(m_audio->Joined(), "SamplePlay3D(100)\nSet3DPosition\nChannelSet3DPosition(101)\nApply3D\n");
    m_audio->calls.clear();
    sound.reset();
    EXPECT_EQ(m_audio->Joined(), "ChannelStop(101)\nSampleFree(100)\n");
}

TEST_F(SoundModifier, DataNoLoaderTakesStopsTheShow) {
    m_audio->acceptData = false;
    EXPECT_EQ(InitError("3DSound", {{"File", "knock.wav"}, {"Object", "Spot"}}), "Unknown SoundSystem error.");
    // The sample loader must have been tried as well before the modifier gives up.
    EXPECT_THAT(m_audio->Joined(), ::testing::HasSubstr("SampleLoad(64,1,0x48)"));
}
