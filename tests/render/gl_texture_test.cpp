// Texture upload on the OpenGL module: sharing by name, formats by display depth, fitting and dithering.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <memory>
#include <set>

#include "base/log.h"
#include "fake_images.h"
#include "platform/d3d8_device.h"
#include "render/pixel_convert.h"

namespace {

// Draws uploaded textures into a 16x16 back buffer that has no window and compares the pixels read
// back with the colour the picture's name spells out. A test calls Open first, since Load and
// DrawAndRead work on the device it creates. Textures from Load stay with the test, which gives
// them back through ReleaseTexture while the device still lives. Log lines gather in m_log for the
// whole test, so messages about sharing and resizing can be checked as well as pixels.
class GLTextures : public ::testing::Test {
protected:
    void Open(int bits, bool compress = false) {
        try {
            m_device = std::make_unique<CD3D8Device>();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no OpenGL here: " << error.what();
        }
        // Driver and device are picked before the device is opened: Open throws a CUserException
        // when no driver is selected, as the last test checks.
        m_device->SelectDriver(m_device->GetDriver(0));
        m_device->SelectDevice(&m_device->GetDriver(0)->devices[0]);
        m_device->SetCompressTextures(compress);
        ASSERT_TRUE(m_device->Open(nullptr, false, 16, 16, bits));
        m_device->SetClearTarget(true);
        m_device->SetOrtho(1, 1, 1, -1);
        m_device->EnableZBuffer(false);
        // Stage 0 passes the texture colour through unmixed, so a pixel read back depends on the
        // texture and not on the vertex colour.
        m_device->SetColorOp(0, kColorOpSelectArg1);
        m_device->SetColorArg1(0, kColorArgTexture);
        m_device->BeginScene();
    }
    void SetUp() override {
        // The lambda captures nothing, so it can serve as a plain function pointer; the vector
        // reaches it through the sink argument. Each text is copied into a string of its own.
        SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); },
                   &m_log);
    }
    void TearDown() override {
        // The sink points at m_log, which dies with the fixture, so it is detached here before
        // anything else goes.
        SetLogSink(nullptr, nullptr);
        m_device.reset();
    }
    CTexture* Load(const char* name, const char* alphaMap = nullptr) {
        CTexture* texture = m_device->CreateTexture();
        // The alpha map is named before Load, so it is already known when the picture is read.
        if (alphaMap) texture->SetAlphaMap(alphaMap, 0);
        EXPECT_TRUE(texture->Load(name));
        return texture;
    }
    // Centre pixel after drawing the texture over the whole screen.
    uint32_t DrawAndRead(CTexture* texture) {
        m_device->Clear(0);
        m_device->SetTexture(0, texture);
        RenderVertex v[4] = {};
        // Corners at half a unit either side of the origin fill the 1 by 1 view set up in Open.
        float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i];
            v[i].y = ys[i];
            v[i].diffuse = 0xFFFFFFFF;
            // Bit 0 of i picks the column and bit 1 the row: vertex 2 gets u = 0, v = 1 at the
            // lower left, so v grows downwards on the screen.
            v[i].u0 = static_cast<float>(i & 1);
            v[i].v0 = static_cast<float>(i >> 1);
        }
        m_device->Draw(kTriangleStrip, v, 4);
        int pitch = 0;
        auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
        uint32_t pixel = 0;
        // Pixel (8, 8) starts 8 rows and 8 pixels in: 8 * pitch + 32 bytes at 32 bits, 8 * pitch +
        // 16 at 16 bits. Only one pixel's bytes are copied, and the rest of the value stays zero.
        std::memcpy(&pixel, bytes + 8 * pitch + 8 * (m_device->GetBits() / 8), m_device->GetBits() / 8);
        // A 16-bit pixel is widened to eight bits a channel, so callers use the same masks at
        // either depth.
        return m_device->GetBits() == 32 ? pixel : ExpandR5G6B5(static_cast<uint16_t>(pixel));
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    fake_images::Scope m_images;
    std::vector<std::string> m_log;
    std::unique_ptr<CD3D8Device> m_device;
};

TEST_F(GLTextures, SameNameSharesAndSurvivesTheOthersRelease) {
    Open(32);
    CTexture* first = Load("Data\\Sky_ff8000_64x64.png");
    // Folder, slash and letter case differ from the first load, yet both must meet under the bare
    // lower-case file name.
    CTexture* second = Load("other/sky_ff8000_64x64.png");
    EXPECT_EQ(fake_images::g_decodes, 1);
    EXPECT_TRUE(Logged("Cached [ sky_ff8000_64x64.png ] map."));
    m_device->ReleaseTexture(first);
    EXPECT_EQ(DrawAndRead(second) & 0xFFFFFF, 0xFF8000u);
    // Once the last user is gone the next load decodes again.
    m_device->ReleaseTexture(second);
    CTexture* third = Load("sky_ff8000_64x64.png");
    EXPECT_EQ(fake_images::g_decodes, 2);
    m_device->ReleaseTexture(third);
}

// Anisotropy softens pictures drawn 1:1, so linear filtering takes it only when the user asks for it.
TEST_F(GLTextures, LinearFilteringIsAnisotropicOnlyWhenAskedFor) {
    for (bool asked : {false, true}) {
        Open(32);
        if (!m_device->IsHardware() || !m_device->HasAnisotropy()) GTEST_SKIP() << "no anisotropic filtering here";
        m_device->SetAnisotropic(asked);
        CTexture* texture = Load("sky_ff8000_64x64.png");
        // Switching off and on again with one texture shows that anisotropy drops back to 1 and
        // then returns, rather than sticking from the first draw.
        for (bool filtering : {true, false, true}) {
            m_device->SetFiltering(0, filtering);
            EXPECT_EQ(DrawAndRead(texture) & 0xFFFFFF, 0xFF8000u);
            float anisotropy = m_device->GetTextureAnisotropy(texture);
            if (asked && filtering) EXPECT_GT(anisotropy, 1.0f);
            else EXPECT_EQ(anisotropy, 1.0f) << "asked " << asked << ", filtering " << filtering;
        }
        m_device->ReleaseTexture(texture);
        // Without this, the next Open would construct its device while the old one still existed,
        // because the assignment evaluates its right side first.
        m_device.reset();
    }
}

TEST_F(GLTextures, FormatsFollowTheDisplayDepthAndAlpha) {
    // textureBits is what GetBits must report: the display's depth with or without alpha, or 4 for
    // DXT1, which packs 16 texels into 8 bytes.
    struct Case {
        int displayBits;
        bool alpha, compress;
        int textureBits;
    } cases[] = {{32, false, false, 32}, {32, true, false, 32}, {16, false, false, 16}, {16, true, false, 16}, {32, false, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayBits << (c.alpha ? " alpha" : "") << (c.compress ? " DXTC" : ""));
        Open(c.displayBits, c.compress);
        // A driver without DXT1 keeps compressed pictures at the display's depth.
        const bool compressed = c.compress && m_device->HasCompression();
        if (c.compress && !compressed) std::printf("no DXT1 here: the picture is checked uncompressed\n");
        CTexture* texture = Load("pic_2060a0_32x32.png", c.alpha ? "alpha_16x16.png" : nullptr);
        EXPECT_EQ(texture->GetBits(), c.compress && !compressed ? c.displayBits : c.textureBits);
        uint32_t pixel = DrawAndRead(texture);
        // Exact equality would fail at reduced depth: five-bit levels lie about 8 apart, so 0x20
        // (32) falls between levels near 25 and 33.
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x20, 10);
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0x60, 10);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0xA0, 10);
        if (c.alpha && c.displayBits == 16) {
            int pitch = 0;
            auto* words = static_cast<uint16_t*>(texture->LockPixels(&pitch));
            ASSERT_NE(words, nullptr);
            // 32 texels of 2 bytes make 64, so rows follow each other without padding and the
            // index 4 * 32 + 6 below is valid. The 16x16 alpha map covers the picture at half
            // scale, which halves the texel's coordinates; its value 35 becomes 35 * 15 / 255 = 2
            // in four bits.
            EXPECT_EQ(pitch, 64);
            // A4R4G4B4: alpha of texel (x = 6, y = 4) comes from alpha pixel (3, 2) = 2 * 16 + 3.
            EXPECT_EQ(words[4 * 32 + 6] >> 12, (2 * 16 + 3) * 15 / 255 + 0u);
            texture->UnlockPixels();
        }
        m_device->ReleaseTexture(texture);
        m_device.reset();
    }
}

TEST_F(GLTextures, NonPowerOfTwoIsFittedWithAWarning) {
    Open(32);
    // The sides go opposite ways: 300 shrinks to 256 and 200 grows to 256.
    CTexture* texture = Load("odd_00ff00_300x200.png");
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_TRUE(Logged("PERFORMANCE Warning in file [odd_00ff00_300x200.png] : Size SHOULD be a power of 2 (is "
                       "300x200). Resizing to (256x256)"));
    m_device->ReleaseTexture(texture);
}

TEST_F(GLTextures, SixteenBitTexturesAreDitheredUnlessTheNameSaysNoDither) {
    Open(16);
    // 0x84 lies between two 5-bit levels: dithering mixes them, plain conversion does not.
    CTexture* dithered = Load("grey_848484_64x64.png");
    CTexture* plain = Load("grey.NoDither_848484_64x64.png");
    // Counts the distinct 16-bit values in the stored picture. The source is a single grey, so
    // more than one value can only come from dithering.
    auto levels = [](CTexture* texture) {
        std::set<uint16_t> seen;
        int pitch = 0;
        auto* words = static_cast<uint16_t*>(texture->LockPixels(&pitch));
        for (int i = 0; i < 64 * 64; ++i) seen.insert(words[i]);
        texture->UnlockPixels();
        return seen.size();
    };
    EXPECT_GT(levels(dithered), 1u);
    EXPECT_EQ(levels(plain), 1u);
    m_device->ReleaseTexture(dithered);
    m_device->ReleaseTexture(plain);
}

TEST_F(GLTextures, CreationFailuresAreMessages) {
    Open(32);
    CTexture* texture = m_device->CreateTexture();
    uint8_t pixel[3] = {0, 0, 0};
    EXPECT_THROW(texture->Upload(pixel, 0, 1, false, false), CUserException);
    EXPECT_THROW(texture->SetCubeFace(0), CUserException);
    CVertexBuffer* buffer = m_device->CreateVertexBuffer();
    EXPECT_THROW(buffer->Create(true, 0, 3, false), CUserException);
    EXPECT_THROW(buffer->Create(true, 4, -1, false), CUserException);
    // Asking for no indices is allowed, unlike a negative count, and still yields room for one,
    // which the write to index 0 below relies on.
    ASSERT_TRUE(buffer->Create(true, 3, 0, false));
    EXPECT_EQ(buffer->GetIndexCount(), 1);
    // An index past the vertices is refused rather than drawn.
    buffer->LockIndices()[0] = 7;
    buffer->UnlockIndices();
    // The buffer holds vertices 0 to 2, so index 7 must be refused; this failure comes back as a
    // nonzero result, not as an exception.
    EXPECT_NE(buffer->DrawIndexed(), 0);
    m_device->DeleteVertexBuffer(buffer);
    CSurface2D* surface = m_device->CreateSurface2D();
    EXPECT_THROW(surface->Create(0, 0), CUserException);
    m_device->DeleteSurface2D(surface);
    m_device->ReleaseTexture(texture);
    // A separate module is needed because Open has already selected a driver on m_device; the test
    // owns this one and deletes it.
    CRenderDevice* unopened = CreateInternalModule();
    EXPECT_THROW(unopened->Open(nullptr, false, 64, 64, 32), CUserException);  // no driver selected
    delete unopened;
}

}  // namespace
