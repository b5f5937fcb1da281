// Scene effects on the recording device: generated second texture coordinates, sprites turned to
// the camera, halos and their fade, mirrors' cube faces and particle streams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/device_objects.h"
#include "render/texture.h"
#include "scene/object_flags.h"
#include "scene/scene.h"
#include "scene_draw_fixture.h"
#include "support/image_builder.h"

using namespace mdl4;

TEST_F(SceneDrawTest, GeneratedSecondTextureCoordinates) {
    Serve("metal.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 120)));
    Mdl4Chunk root = Root(10);
    root.Add(Material("Metal", {{"diffuse", "metal.jpg"}, {"bump", "metal.jpg"}}));
    std::vector<Float3> normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    root.Add(CubeMeshe("Chrome.EnvMap", {0, 0, 0}, "Metal").Add(Normals(normals)));
    root.Add(CubeMeshe("Stamp.BinMap", {3, 0, 0}, "Metal").Add(Normals(normals)));
    // Straight above the stamp: the projection looks down onto it.
    root.Add(Light("Lamp", "", false, {3, 10, 0}));
    auto scene = LoadViewed(root, "coordinates.kyrelmdl4");
    scene->Draw(0);

    // Worked by hand: the camera looks along +z with a field of view of 1, on a 4:3 screen.
    const float across = 1.0f / std::tan(0.5f) * 0.75f;
    const float up = 1.0f / std::tan(0.5f);
    struct Case {
        const char* meshe;
        int vertex;
        float u, v;
    } cases[] = {
        {"Chrome.EnvMap", 0, (across + 1) * 0.5f, 0.5f},
        {"Chrome.EnvMap", 1, 0.5f, (1 - up) * 0.5f},
        {"Chrome.EnvMap", 2, 0.5f, 0.5f},
        // Projected from above: x runs along u, and y turns round into v.
        {"Stamp.BinMap", 0, 0.6f, 0.5f},
        {"Stamp.BinMap", 1, 0.5f, 0.6f},
        {"Stamp.BinMap", 2, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        const auto* uploaded = static_cast<const RenderVertex*>(scene->FindMeshe(c.meshe)->GetVertexBuffer()->Lock());
        EXPECT_NEAR(uploaded[c.vertex].u1, c.u, 1e-4) << c.meshe << " " << c.vertex;
        EXPECT_NEAR(uploaded[c.vertex].v1, c.v, 1e-4) << c.meshe << " " << c.vertex;
    }
}

TEST_F(SceneDrawTest, SpritesFaceTheCamera) {
    Mdl4Chunk root = Root(10);
    root.Add(CubeMeshe("Leaf.Sprite", {0, 0, 0}));
    root.Add(Camera("Side", "", {10, 5, 3}, 1.3f, 0.3f, "", {0, 0, 0}));
    for (const char* camera : {"Eye", "Side"}) {
        auto scene = LoadViewed(root, std::string("sprite") + camera + ".kyrelmdl4");
        scene->SetCurrentCamera(camera);
        scene->Draw(0);
        const CMeshe* leaf = scene->FindMeshe("Leaf.Sprite");
        // Seen through the camera, the sprite's axes are the screen's.
        Matrix16 seen = Multiply(leaf->world, m_device.GetCachedView());
        for (const Vector3& axis : {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}) {
            Vector3 turned = TransformDirection(seen, axis);
            EXPECT_NEAR(turned.x, axis.x, 1e-4) << camera;
            EXPECT_NEAR(turned.y, axis.y, 1e-4) << camera;
            EXPECT_NEAR(turned.z, axis.z, 1e-4) << camera;
        }
        EXPECT_EQ(GetTranslation(leaf->world), Vector3{}) << "the sprite stays where it is";
    }
}

// A halo map named without an extension is looked up as a PNG, then as a JPEG.
TEST_F(SceneDrawTest, AHaloMapWithoutAnExtensionIsLookedUpAsAPicture) {
    Serve("flare.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 255)));
    Serve("glow.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 255)));
    Serve("glow.png", BuildPng(4, 4, PngLayout{2, 8}));
    Mdl4Chunk root = Root(10);
    root.Add(Light("HaloLamp.mflare", "", false, {0, 0, 0}));
    root.Add(Light("HaloGlow", "", false, {1, 0, 0}).Add(UserProperties("MapFile = glow")));
    auto scene = LoadViewed(root, "bare_halo.kyrelmdl4");
    scene->Prepare();
    ASSERT_EQ(scene->haloLights.size(), 2u);
    EXPECT_EQ(scene->haloLights[0]->haloTexture->GetName(), "flare.jpg");
    EXPECT_EQ(scene->haloLights[1]->haloTexture->GetName(), "glow.png");
}

TEST_F(SceneDrawTest, HaloFadesInAndOutWithItsLightsVisibility) {
    Serve("flare.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 255)));
    Mdl4Chunk root = Root(10);
    root.Add(Light("HaloLamp", "", false, {0, 0, 0}).Add(UserProperties("MapFile = flare.jpg")));
    root.Add(Light("HaloBare", "", false, {1, 0, 0}));
    // Looking aside, the lamp is far off the screen's edge.
    root.Add(Camera("Away", "", {0, 0, -10}, 1.3f, 0, "", {100, 0, -10}));
    // Turned round, the lamp is behind the eye.
    root.Add(Camera("Back", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, -20}));
    auto scene = LoadViewed(root, "halo.kyrelmdl4");
    scene->Prepare();
    EXPECT_TRUE(Logged("Warning : Halo [HaloBare] has no texture file, skipping."));
    ASSERT_EQ(scene->haloLights.size(), 1u);

    struct Step {
        float seconds;
        const char* camera;
        int grey;  // -1: no halo drawn
    } steps[] = {
        {0.0f, "Eye", 0},     {0.05f, "Eye", 114},  {0.2f, "Eye", 255},   {0.3f, "Away", 255},
        {0.35f, "Away", 140}, {0.45f, "Away", 0},   {0.5f, "Away", -1},   {0.6f, "Eye", 0},
        {0.8f, "Eye", 255},   {0.85f, "Back", 255}, {0.9f, "Back", 140},  {1.0f, "Back", 0},
        {1.05f, "Back", -1},
    };
    for (const Step& step : steps) {
        scene->SetShowTime(step.seconds);
        scene->SetCurrentCamera(step.camera);
        m_device.ResetLog();
        scene->Draw(0);
        std::vector<const RecordedDraw*> halos;
        for (const RecordedDraw& draw : m_device.Draws())
            if (draw.type == kTriangleStrip) halos.push_back(&draw);
        if (step.grey < 0) {
            EXPECT_TRUE(halos.empty()) << step.seconds;
            continue;
        }
        ASSERT_EQ(halos.size(), 1u) << step.seconds;
        const RecordedDraw& halo = *halos[0];
        uint32_t grey = static_cast<uint32_t>(step.grey);
        EXPECT_EQ(halo.vertices[0].diffuse, grey << 16 | grey << 8 | grey) << step.seconds;
        EXPECT_EQ(halo.state.stages[0].texture, scene->haloLights[0]->haloTexture);
        EXPECT_TRUE(halo.state.alphaBlend);
        EXPECT_FALSE(halo.state.zWrite);
        // Ten units away with strength 10: the quad's corners stand 0.1 from the lamp on each axis,
        // in the plane facing the camera.
        if (std::string(step.camera) == "Eye") {
            for (const RenderVertex& corner : halo.vertices) {
                EXPECT_NEAR(std::fabs(corner.x), 0.1f, 1e-4);
                EXPECT_NEAR(std::fabs(corner.y), 0.1f, 1e-4);
                EXPECT_NEAR(corner.z, 0.0f, 1e-4);
            }
        }
    }
    EXPECT_FALSE(m_device.GetState().alphaBlend);
    EXPECT_EQ(m_device.GetState().cull, kCullClockwise);
}

TEST_F(SceneDrawTest, MirrorsRenderTheOtherMeshesIntoTheirCubeFaces) {
    Serve("glass.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 60)));
    Mdl4Chunk root = Root(10);
    root.Add(Material("Glass", {{"diffuse", "glass.jpg"}}));
    root.Add(CubeMeshe("Ball.Mirror", {0, 0, 0}, "Glass"));
    root.Add(CubeMeshe("East", {10, 0, 0}));
    root.Add(CubeMeshe("South", {0, 0, -6}));
    root.Add(CubeMeshe("Hidden.Hide", {0, 10, 0}));
    auto scene = LoadViewed(root, "mirror.kyrelmdl4");
    scene->Prepare();
    CMeshe* mirror = scene->FindMeshe("Ball.Mirror");
    ASSERT_NE(mirror->cubeTexture, nullptr);
    m_device.ResetLog();
    scene->Draw(0);

    std::vector<double> faces;
    for (const RecordedCall& call : m_device.Calls())
        if (call.name == "SetCubeFace") faces.push_back(call.args.at(0));
    EXPECT_EQ(faces, (std::vector<double>{0, 1, 2, 3, 4, 5}));

    // Each draw into a face, by the direction its view looks along.
    std::vector<std::pair<std::string, Vector3>> intoFaces;
    for (const RecordedDraw& draw : m_device.Draws()) {
        if (draw.type != kTriangleList || draw.state.projection[0] != draw.state.projection[5]) continue;
        Vector3 along{draw.state.view[2], draw.state.view[6], draw.state.view[10]};
        for (const CMeshe* meshe : scene->meshes)
            if (GetTranslation(draw.state.world) == ToVector3(meshe->currentPosition))
                intoFaces.emplace_back(meshe->GetName(), along);
    }
    ASSERT_EQ(intoFaces.size(), 2u);
    EXPECT_EQ(intoFaces[0].first, "East");
    EXPECT_NEAR(intoFaces[0].second.x, 1.0f, 1e-5);
    EXPECT_EQ(intoFaces[1].first, "South");
    EXPECT_NEAR(intoFaces[1].second.z, -1.0f, 1e-5);

    // Then the frame itself, through the camera again, the mirror showing its cube.
    const RecordedDraw* shown = DrawOf(*scene, "Ball.Mirror");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state.stages[1].texture, mirror->cubeTexture);
    EXPECT_TRUE(shown->state.stages[1].environmentMap);
    EXPECT_EQ(shown->state.stages[1].colorOp, kColorOpAddSigned);
    EXPECT_EQ(shown->state.renderTarget, nullptr);
    EXPECT_NE(shown->state.projection[0], shown->state.projection[5]) << "the screen's aspect is back";
    EXPECT_FALSE(m_device.GetState().stages[1].environmentMap);
}

TEST_F(SceneDrawTest, MirrorsGiveBackTheRenderTargetTheFrameWasDrawnInto) {
    // A layer that draws the scene into a texture of its own (the dotted or focal scene) keeps getting
    // the whole frame there, mirror pass or not.
    auto scene = LoadMirrorAndEast("mirror_target.kyrelmdl4");
    CTexture* target = m_device.CreateTexture();
    ASSERT_TRUE(target->CreateRenderTarget(64, nullptr, 0));
    m_device.SetRenderTarget(target);
    m_device.ResetLog();
    scene->Draw(0);

    const RecordedDraw* shown = DrawOf(*scene, "Ball.Mirror");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state.renderTarget, target);
    EXPECT_EQ(m_device.GetState().renderTarget, target);
    m_device.SetRenderTarget(nullptr);
    m_device.ReleaseTexture(target);
}

// The focal scene draws its frame into its own texture, then again on the screen: the second view keeps
// the faces the first rendered (none drawn again) and shows the mirror with them, everything else as before.
TEST_F(SceneDrawTest, ASecondViewOfTheFrameKeepsTheMirrorFaces) {
    auto scene = LoadMirrorAndEast("mirror_twice.kyrelmdl4");
    CMeshe* mirror = scene->FindMeshe("Ball.Mirror");
    const auto cubeFaces = [&] {
        int faces = 0;
        for (const RecordedCall& call : m_device.Calls()) faces += call.name == "SetCubeFace";
        return faces;
    };
    m_device.ResetLog();
    scene->Draw(3);
    EXPECT_EQ(cubeFaces(), 6);
    // The draws into faces look through a square quarter-turn projection; the frame's own do not.
    const auto frameDraws = [&] {
        size_t draws = 0;
        for (const RecordedDraw& draw : m_device.Draws()) draws += draw.state.projection[0] != draw.state.projection[5];
        return draws;
    };
    const size_t firstFrameDraws = frameDraws();
    ASSERT_LT(firstFrameDraws, m_device.Draws().size()) << "East is seen in a face";
    m_device.ResetLog();
    scene->Draw(3, CScene::Mirrors::KeepFaces);
    EXPECT_EQ(cubeFaces(), 0);
    EXPECT_EQ(m_device.Draws().size(), firstFrameDraws) << "only the frame's own draws";
    const RecordedDraw* shown = DrawOf(*scene, "Ball.Mirror");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state.stages[1].texture, mirror->cubeTexture);
    EXPECT_NE(shown->state.projection[0], shown->state.projection[5]) << "seen through the camera";
}

namespace {

void OneWhitePixel(const std::string&, std::vector<unsigned char>& pixels, int& width, int& height) {
    pixels.assign(3, 255);
    width = height = 1;
}

}  // namespace

TEST_F(SceneDrawTest, ParticleStreamsThrownUnderGravityAndDrawnWhereVisible) {
    CTexture::RegisterLoader("", OneWhitePixel);
    Mdl4Chunk root = Root(10);
    root.Add(Light("Jet.particlegensrc.c40.mspark", "", false, {0, 0, 0}));
    root.Add(Light("Jet.particlegendest", "", false, {0, 3, 0}));
    auto scene = LoadViewed(root, "particles.kyrelmdl4");
    ASSERT_EQ(scene->particleStreams.size(), 1u);
    ParticleStream& stream = scene->particleStreams[0];
    ASSERT_EQ(stream.particles.size(), 40u);
    for (const StreamParticle& particle : stream.particles) {
        // Towards the destination, spread by up to five units on each axis.
        EXPECT_GE(particle.direction.y, 3.0f - 5.0f);
        EXPECT_LE(particle.direction.y, 3.0f + 4.9f + 1e-4f);
        EXPECT_GE(particle.lifetime, 5.0f);
        EXPECT_LE(particle.lifetime, 9.9f + 1e-4f);
    }

    scene->SetShowTime(0.5f);
    m_device.ResetLog();
    scene->Draw(0);
    EXPECT_EQ(m_device.CountCalls("ArePointsVisible"), 1) << "one question for the whole stream";
    std::vector<const RecordedDraw*> quads;
    for (const RecordedDraw& draw : m_device.Draws())
        if (draw.type == kTriangleStrip) quads.push_back(&draw);
    size_t next = 0;
    int shown = 0;
    for (size_t i = 0; i < stream.particles.size(); ++i) {
        const StreamParticle& particle = stream.particles[i];
        // Half a second at four units a second: two steps along its direction, and gravity's pull.
        Vector3 expected = particle.direction * 2.0f + Vector3{0, -10, 0};
        EXPECT_NEAR(particle.position.x, expected.x, 1e-4);
        EXPECT_NEAR(particle.position.y, expected.y, 1e-4);
        if (!stream.visible[i]) continue;
        ++shown;
        ASSERT_LT(next, quads.size());
        const RecordedDraw& quad = *quads[next++];
        Vector3 centre;
        for (const RenderVertex& corner : quad.vertices) centre += Vector3{corner.x, corner.y, corner.z} * 0.25f;
        EXPECT_NEAR(centre.x, expected.x, 1e-3);
        EXPECT_NEAR(centre.y, expected.y, 1e-3);
        EXPECT_NEAR(std::fabs(quad.vertices[0].x - centre.x), 7.5f, 1e-3) << "the quad is scaled by 75";
        uint32_t grey = static_cast<uint32_t>((1.0f - 0.5f / particle.lifetime) * 255.0f);
        EXPECT_EQ(quad.vertices[0].diffuse, grey << 16 | grey << 8 | grey);
        EXPECT_EQ(quad.state.stages[0].texture, stream.texture);
    }
    EXPECT_EQ(quads.size(), size_t(shown));
    EXPECT_GT(shown, 0);

    // Past every life, each particle starts again from the source with a life of whole seconds.
    scene->SetShowTime(11.0f);
    scene->Draw(0);
    for (const StreamParticle& particle : stream.particles) {
        EXPECT_FLOAT_EQ(particle.birth, 11.0f);
        EXPECT_EQ(particle.lifetime, std::floor(particle.lifetime));
        EXPECT_EQ(particle.position, Vector3{});
    }
}
