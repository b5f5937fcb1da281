// A few graphic-layer effects and the flash drawn by the OpenGL module (headless EGL), read back as pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "layers/cercles_layer.h"
#include "layers/flash.h"
#include "layers/focal_gfx.h"
#include "layers/gfx_layer.h"
#include "layers/ondule_gfx_layer.h"
#include "layers/text_layer.h"
#include "layers/water_text_layer.h"
#include "platform/d3d8_device.h"
#include "support/gl_test_device.h"
#include "support/image_builder.h"
#include "support/test_frame.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

void WriteSolidPng(const char* path, uint8_t red, uint8_t green, uint8_t blue) {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t n = 0; n < rgb.size(); n += 3) {
        rgb[n] = red;
        rgb[n + 1] = green;
        rgb[n + 2] = blue;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 16;
    image.format = PNG_FORMAT_RGB;
    // Renamed into place: the other cases of this folder may be reading it at the same moment.
    const std::string privatePath = std::string(path) + "." + std::to_string(getpid()) + ".part";
    ASSERT_TRUE(png_image_write_to_file(&image, privatePath.c_str(), 0, rgb.data(), 0, nullptr));
    ASSERT_EQ(std::rename(privatePath.c_str(), path), 0);
}

struct Rgb {
    int r, g, b;
};

// A 512 x 512 glyph-grid font picture: blue everywhere, "A" red, "B" green and the cursor cell white.
void WriteGridFontPng(const char* path) {
    constexpr int kSide = 512;
    std::vector<uint8_t> rgb(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int cell = (y / 32) * 16 + x / 32;
            uint8_t* texel = &rgb[(y * kSide + x) * 3];
            texel[0] = cell == 'A' - 33 || cell == kCursorCell ? 255 : 0;
            texel[1] = cell == 'B' - 33 || cell == kCursorCell ? 255 : 0;
            texel[2] = cell == 'A' - 33 || cell == 'B' - 33 ? 0 : 255;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGB;
    const std::string privatePath = std::string(path) + "." + std::to_string(getpid()) + ".part";
    ASSERT_TRUE(png_image_write_to_file(&image, privatePath.c_str(), 0, rgb.data(), 0, nullptr));
    ASSERT_EQ(std::rename(privatePath.c_str(), path), 0);
}

class GfxLayerPixels : public GLPictureTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactories();
        WriteSolidPng("gl_red.png", 255, 0, 0);
        WriteSolidPng("gl_white.png", 255, 255, 255);
        WriteBytes("white.NoDither.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
        WriteBytes("white.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
    }
    void SetUp() override {
        OpenDevice(kWidth, kHeight);
        if (!m_device) return;
        m_device->BeginScene();
        m_device->Clear(0);
    }
    void TearDown() override {
        for (auto& layer : m_layers) layer->Release();
        m_layers.clear();
        GLPictureTest::TearDown();
    }

    template <class Layer>
    Layer* Make(std::initializer_list<std::pair<const char*, const char*>> params) {
        auto layer = std::make_unique<Layer>(m_device.get());
        for (const auto& [name, value] : params) layer->SetParam(name, value);
        CClock::SetFrame(0);
        layer->Init();
        Layer* raw = layer.get();
        m_layers.push_back(std::move(layer));
        return raw;
    }

    void DrawAt(float seconds) {
        CClock::SetFrame(static_cast<unsigned int>(std::lround(seconds * 100.0f)));
        for (auto& layer : m_layers) layer->Tick(TestFrame());
        m_device->EndScene();
    }

    Rgb Pixel(int x, int y) {
        uint32_t value = BackBufferPixel(*m_device, x, y);
        return Rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                   static_cast<int>(value & 0xFF)};
    }

    void ExpectColor(int x, int y, Rgb expected, int tolerance = 4) {
        Rgb actual = Pixel(x, y);
        EXPECT_NEAR(actual.r, expected.r, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << "blue at " << x << "," << y;
    }

    std::vector<std::unique_ptr<CLayer>> m_layers;
};

TEST_F(GfxLayerPixels, BlendedQuadCoversItsPlaceWithTheIntensityAsOpacity) {
    // Scale 0.5 twice: a quad a quarter of the screen wide and high, in the middle, half opaque.
    Make<CGfxLayer>({{"Texture", "gl_red.png"}, {"StableTime", "10"}, {"XScale", "0.5"}, {"YScale", "0.5"},
                     {"Intensity", "0.5"}});
    DrawAt(1.0f);
    ExpectColor(kWidth / 2, kHeight / 2, {128, 0, 0}, 6);
    ExpectColor(2, 2, {0, 0, 0});
    ExpectColor(kWidth / 2 - kWidth / 4, kHeight / 2, {0, 0, 0});
}

TEST_F(GfxLayerPixels, AdditiveLitLayersAddTheirGreyMaterials) {
    for (int n = 0; n < 2; ++n) {
        Make<CGfxLayer>({{"Texture", "gl_white.png"}, {"StableTime", "10"}, {"AlphaType", "1"}, {"Intensity", "0.4"}});
    }
    DrawAt(1.0f);
    ExpectColor(kWidth / 2, kHeight / 2, {204, 204, 204}, 6);
}

TEST_F(GfxLayerPixels, ShatterGridFillsTheMiddleInPerspective) {
    Make<CGfxLayer>({{"Texture", "gl_white.png"}, {"Effect", "2"}, {"AlphaType", "1"}, {"StableTime", "10"}});
    DrawAt(1.0f);
    // The grid spans six units seen from seven units away: the middle is lit, the corners stay black.
    ExpectColor(kWidth / 2, kHeight / 2, {255, 255, 255}, 6);
    ExpectColor(1, 1, {0, 0, 0});
    ExpectColor(kWidth - 2, kHeight - 2, {0, 0, 0});
}

TEST_F(GfxLayerPixels, FlashAddsWhiteByItsIntensity) {
    WriteSolidPng("gl_blue.png", 0, 0, 200);
    Make<CGfxLayer>({{"Texture", "gl_blue.png"}, {"StableTime", "10"}});
    Make<CFlash>({{"RisingTime", "2"}, {"StableTime", "1"}});
    DrawAt(1.0f);  // the flash is half way up
    ExpectColor(kWidth / 2, kHeight / 2, {128, 128, 255}, 6);
}

TEST_F(GfxLayerPixels, FocalGfxEndsOnTheOpaqueSharpPicture) {
    WriteSolidPng("gl_green.png", 0, 200, 0);
    Make<CGfxLayer>({{"Texture", "gl_green.png"}, {"StableTime", "10"}});
    Make<CFocalGFX>({{"BlurryMap", "gl_white.png"}, {"OrigMap", "gl_red.png"}, {"StableTime", "10"}});
    DrawAt(1.0f);
    // Stable (i = 1): only the sharp picture, nearly covering what lies below. Its alpha is (1 - 0.3) x 364.28572
    // in float, 254.99998, cut to 254: red 255 x 254/255 = 254 and green 200 x 1/255 = 0.8 from below.
    for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{3, 3}}) {
        ExpectColor(x, y, {254, 1, 0}, 1);
        EXPECT_EQ(Pixel(x, y).r, 254) << "the sharp picture's alpha is 254, not 255";
    }
}

TEST_F(GfxLayerPixels, CerclesRingSitsInTheMiddleInPerspective) {
    Make<CCerclesLayer>({{"Texture", "gl_red.png"}, {"StableTime", "10"}, {"Speed", "0"}, {"XScale", "0.5"},
                         {"YScale", "0.5"}});
    DrawAt(1.0f);
    // A quarter of a unit each way seen from five units: a small square in the middle.
    ExpectColor(kWidth / 2, kHeight / 2, {255, 0, 0}, 6);
    ExpectColor(kWidth / 2 + kWidth / 4, kHeight / 2, {0, 0, 0});
    ExpectColor(2, 2, {0, 0, 0});
}

TEST_F(GfxLayerPixels, TextLineDrawsEachCharacterFromItsGridCell) {
    WriteGridFontPng("gl_grid_font.png");
    // Glyphs half a unit wide one unit apart, seen from five units: A in the middle, B to its right.
    Make<CTextLayer>({{"Texture", "gl_grid_font.png"}, {"Text", "AB"}, {"StableTime", "10"}, {"XScale", "0.5"},
                      {"YScale", "0.5"}, {"Tracking", "0.5"}});
    DrawAt(1.0f);
    ExpectColor(kWidth / 2, kHeight / 2, {255, 0, 0}, 6);
    ExpectColor(kWidth / 2 + 12, kHeight / 2, {0, 255, 0}, 6);
    ExpectColor(kWidth / 2 - 12, kHeight / 2, {0, 0, 0});
    ExpectColor(kWidth / 2, kHeight / 2 - 10, {0, 0, 0});
}

TEST_F(GfxLayerPixels, TypedLineShowsTheWrittenCharactersAndTheCursorByTheIntensity) {
    WriteGridFontPng("gl_grid_font.png");
    WriteBytes("gl_typing.wav", std::vector<unsigned char>(64, 0));
    Make<CTextLayer>({{"Texture", "gl_grid_font.png"}, {"Text", "AB"}, {"Effect", "2"}, {"File", "gl_typing.wav"},
                      {"RisingTime", "2"}, {"StableTime", "10"}, {"XScale", "0.5"}, {"YScale", "0.5"},
                      {"Tracking", "0.5"}});
    DrawAt(1.0f);  // half way: "A" and the cursor where "B" comes, both half opaque
    ExpectColor(kWidth / 2, kHeight / 2, {128, 0, 0}, 6);
    ExpectColor(kWidth / 2 + 12, kHeight / 2, {128, 128, 128}, 6);
}

TEST_F(GfxLayerPixels, WaterFillsTheScreenWithItsSurfacePlusTheEnvironment) {
    WriteSolidPng("gl_blue.png", 0, 0, 200);
    Make<CWaterTextLayer>({{"TextureFile", "gl_red.png"}, {"EnvMapFile", "gl_blue.png"}, {"SoundTrigLevel", "1"}});
    DrawAt(0.5f);
    // Stage 1 adds the environment to the surface, over the whole view.
    ExpectColor(kWidth / 2, kHeight / 2, {255, 0, 200}, 6);
    ExpectColor(1, 1, {255, 0, 200}, 6);
    ExpectColor(kWidth - 2, kHeight - 2, {255, 0, 200}, 6);
}

TEST_F(GfxLayerPixels, OnduleGridShowsItsTextureInTheMiddleOnly) {
    Make<COnduleGfxLayer>({{"Texture", "gl_red.png"}, {"StableTime", "10"}, {"XScale", "3"}, {"YScale", "3"}});
    DrawAt(1.0f);
    // Three units square seen from 6.5 units: the middle is covered, the edges stay black.
    ExpectColor(kWidth / 2, kHeight / 2, {255, 0, 0}, 6);
    ExpectColor(1, kHeight / 2, {0, 0, 0});
    ExpectColor(kWidth / 2, 1, {0, 0, 0});
}

}  // namespace
