// Mesh-family modifiers drawn by the OpenGL module (headless EGL): a stencil shadow darkening the
// floor beside a floating cube, and the toon shader's flat bands, read back as pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "base/math/matrix.h"
#include "engine/modifier_factory.h"
#include "layers/mdl_player.h"
#include "platform/d3d8_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"
#include "vs_assembler.h"

using namespace mdl4;

namespace {

// A cube of half-size 1 about its pivot with four vertices of its own per face, so that each face
// keeps its own normal.
Mdl4Chunk FlatCube(const std::string& name, Float3 pivot) {
    std::vector<Float3> positions, normals;
    std::vector<std::array<uint16_t, 3>> faces;
    const Float3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            Float3 n{}, u{}, v{};
            n[static_cast<size_t>(axis)] = side;
            u = axes[(axis + 1) % 3];
            v = axes[(axis + 2) % 3];
            auto first = static_cast<uint16_t>(positions.size());
            for (float a : {-1.0f, 1.0f})
                for (float b : {-1.0f, 1.0f}) {
                    Float3 p{};
                    for (size_t k = 0; k < 3; ++k) p[k] = n[k] + a * u[k] + b * v[k];
                    positions.push_back(p);
                    normals.push_back(n);
                }
            faces.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)});
            faces.push_back({static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3)});
        }
    return Meshe(name, "", "", pivot, {pivot[0] - 1, pivot[1] - 1, pivot[2] - 1}, {pivot[0] + 1, pivot[1] + 1, pivot[2] + 1})
        .Add(Positions(positions))
        .Add(Normals(normals))
        .Add(Faces(faces))
        .Add(Colors(std::vector<uint32_t>(positions.size(), 0xFFFFFFFF)));
}

constexpr int kWidth = 128;
constexpr int kHeight = 96;

struct ReleaseModifier {
    void operator()(CMDLModifier* modifier) const {
        modifier->Release();
        delete modifier;
    }
};

class MeshModifierPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        Mdl4Chunk root = Root(100);
        // A white floor of 20 x 20 round the origin, and a white cube floating over it (y 1 to 3).
        root.Add(Meshe("Floor.NoCull", "", "", {}, {-10, 0, -10}, {10, 0, 10})
                     .Add(Positions({{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}}))
                     .Add(Faces({{0, 1, 2}, {2, 1, 3}}))
                     .Add(Colors(std::vector<uint32_t>(4, 0xFFFFFFFF))));
        root.Add(CubeMeshe("Box.UserModif.NoCull", {0, 2, 0}).Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
        // Up and to the right: the shadow falls left of the cube, from x = -4 to about x = 0.4.
        root.Add(Light("Lamp", "", false, {6, 10, 0}));
        root.Add(Camera("Front", "", {0, 6, -10}, 1.3f, 0, "", {0, 0, 0}));
        WriteBytes("gl_shadow.kyrelmdl4", BuildMdl4(root));
        Mdl4Chunk toon = Root(100);
        toon.Add(FlatCube("Box.NoCull", {0, 2, 0}));
        toon.Add(Camera("Front", "", {0, 6, -10}, 1.3f, 0, "", {0, 0, 0}));
        WriteBytes("gl_toon.kyrelmdl4", BuildMdl4(toon));

        // The toon ramp: four flat bands of red across u, one JPEG block each, so that they stay flat.
        std::vector<unsigned char> ramp(32 * 8 * 3, 0);
        const unsigned char bands[4] = {40, 90, 160, 250};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) ramp[static_cast<size_t>((y * 32 + x) * 3)] = bands[x / 8];
        WriteBytes("toon_ramp.jpg", BuildJpeg(32, 8, ramp, 100));
        const char* source = std::getenv("KYREL_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/demo/shaders/ToonShade.vsh");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> shader;
        VsAssemblyError error;
        // Served from memory: a file on disk would be seen by the other test processes of this folder.
        if (AssembleVertexShader(text.str(), &shader, &error)) {
            ToonShader() = std::move(shader);
            RegisterEmbeddedResource("ToonShade.vso", ToonShader().data(), ToonShader().size());
        }
    }
    static void TearDownTestSuite() { RemoveEmbeddedResource("ToonShade.vso"); }
    static std::vector<uint8_t>& ToonShader() {
        static std::vector<uint8_t> bytes;
        return bytes;
    }
    void SetUp() override {
        OpenDevice(kWidth, kHeight);
        if (!m_device) return;
    }
    void TearDown() override {
        m_modifier.reset();
        if (m_player) m_player->Release();
        m_player.reset();
        GLPictureTest::TearDown();
    }

    void Play(const std::string& file) {
        m_player = std::make_unique<CMDLPlayer>(m_device.get());
        m_player->SetParam("MDLFile", file);
        m_player->SetParam("CurrentCamera", "Front");
        m_player->Init();
    }
    void Attach(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params) {
        m_modifier.reset(CModifierFactory::Get().Create(m_device.get(), m_player->GetScene(), name));
        for (const auto& [param, value] : params) m_modifier->SetParam(param, value);
        m_modifier->Init();
    }
    void DrawFrame(bool withModifier) {
        m_device->BeginScene();
        m_device->Clear(0);
        CClock::SetFrame(10);
        m_player->Tick(TestFrame());
        if (withModifier) m_modifier->Tick(TestFrame());
        m_device->EndScene();
    }
    // Where a scene point lands on the back buffer under the view and projection of the last scene draw.
    std::pair<int, int> Pixel(const Vector3& point) {
        Vector4 clip = TransformHomogeneous(Multiply(m_view, m_projection), point);
        float x = (clip.x / clip.w * 0.5f + 0.5f) * kWidth;
        float y = (0.5f - clip.y / clip.w * 0.5f) * kHeight;
        return {static_cast<int>(x), static_cast<int>(y)};
    }
    int Red(std::pair<int, int> at) { return (Color(at) >> 16) & 0xFF; }
    int Green(std::pair<int, int> at) { return (Color(at) >> 8) & 0xFF; }
    uint32_t Color(std::pair<int, int> at) {
        int pitch = 0;
        auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
        uint32_t value = 0;
        std::memcpy(&value, bytes + at.second * pitch + at.first * 4, 4);
        m_device->UnlockBackBuffer();
        return value;
    }

    std::unique_ptr<CMDLPlayer> m_player;
    std::unique_ptr<CMDLModifier, ReleaseModifier> m_modifier;
    Matrix16 m_view{}, m_projection{};
};

}  // namespace

TEST_F(MeshModifierPixels, StencilShadowDarkensTheFloorInsideTheVolumeOnly) {
    Play("gl_shadow.kyrelmdl4");
    if (!m_device->HasStencil()) GTEST_SKIP() << "no stencil buffer";
    Attach("StencilShadow", {{"Object", "Box.UserModif.NoCull"}, {"Light", "Lamp"}});

    DrawFrame(false);
    m_view = m_device->GetCachedView();
    m_projection = m_device->GetCachedProjection();
    auto shaded = Pixel({-2.5f, 0, 0});  // left of the cube, under the light's line through it
    auto lit = Pixel({3.0f, 0, 0});      // right of the cube, in the open
    auto cube = Pixel({0, 2, -1});       // the cube's front face
    ASSERT_GT(Green(shaded), 200) << "the floor is white before the shadow";
    ASSERT_GT(Green(lit), 200);

    DrawFrame(true);
    EXPECT_LT(Green(shaded), 30) << "in the shadow";
    EXPECT_GT(Green(lit), 200) << "outside the shadow";
    EXPECT_GT(Green(cube), 200) << "the cube itself stands out of its own volume";
    EXPECT_GT(Green({2, kHeight - 3}), 200) << "the near floor corner";
}

TEST_F(MeshModifierPixels, ToonShaderPaintsEachFaceInOneBandOfTheRamp) {
    Play("gl_toon.kyrelmdl4");
    Attach("MeshHunz", {{"FullScene", "1"}, {"Texture", "toon_ramp.jpg"}});
    DrawFrame(false);
    m_view = m_device->GetCachedView();
    m_projection = m_device->GetCachedProjection();
    // The light comes from the camera's side, (0, 6, -10) made unit length: the front face has
    // N.L = 10 / 11.66 = 0.86 (the last band) and the top face 6 / 11.66 = 0.51 (the third).
    auto front = Pixel({0, 2, -1});
    auto frontEdge = Pixel({0.8f, 1.3f, -1});
    auto top = Pixel({0, 3, 0});
    EXPECT_NEAR(Red(front), 250, 12);
    EXPECT_NEAR(Red(frontEdge), 250, 12) << "the whole face in one band";
    EXPECT_NEAR(Red(top), 160, 12);
    EXPECT_LT(Green(front), 20);
}
