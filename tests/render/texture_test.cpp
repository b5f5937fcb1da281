// Texture loading by name: sharing, alpha maps, unsupported types, power-of-two fitting.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "base/error.h"
#include "base/log.h"
#include "fake_images.h"
#include "render/picture_prefetch.h"
#include "render/recording_device.h"

namespace {

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); },
                   &m_log);
        m_device.Open(nullptr, false, 640, 480, 32);
    }
    void TearDown() override { SetLogSink(nullptr, nullptr); }
    // Matches part of a line, so a test can leave out a tail it does not care about.
    bool Logged(const std::string& text) const {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    fake_images::Scope m_images;
    std::vector<std::string> m_log;
    CRecordingDevice m_device;
};

TEST_F(TextureTest, SameNameSharesAcrossDirectoriesAndCase) {
    CTexture* first = m_device.CreateTexture();
    ASSERT_TRUE(first->Load("Data\\Sky_0000ff_64x32.JPG"));
    // The name is kept without its folder and in lower case. The second load differs in both
    // folder and case, yet finds the same picture.
    EXPECT_EQ(first->GetName(), "sky_0000ff_64x32.jpg");
    CTexture* second = m_device.CreateTexture();
    ASSERT_TRUE(second->Load("other/sky_0000ff_64x32.jpg"));
    EXPECT_EQ(fake_images::g_decodes, 1);
    EXPECT_TRUE(Logged("Cached [ sky_0000ff_64x32.jpg ] map."));
    EXPECT_EQ(second->GetWidth(), 64);
    EXPECT_EQ(second->GetHeight(), 32);
    // Deleting one keeps the other's pixels.
    m_device.ReleaseTexture(first);
    // The shared pixels must outlive the texture that first loaded them.
    EXPECT_NE(second->LockPixels(), nullptr);
    m_device.ReleaseTexture(second);
}

TEST_F(TextureTest, AlphaMapMakesAnotherTextureAndSamplesNearest) {
    CTexture* plain = m_device.CreateTexture();
    ASSERT_TRUE(plain->Load("pic_16x16.png"));
    CTexture* masked = m_device.CreateTexture();
    masked->SetAlphaMap("maps\\alpha_8x8.png", 1);
    ASSERT_TRUE(masked->Load("pic_16x16.png"));
    // One decode for the plain texture and two for the masked one, its picture and its alpha map.
    // The picture is decoded again because the alpha map sets the second texture apart from the
    // first.
    EXPECT_EQ(fake_images::g_decodes, 3);
    EXPECT_TRUE(Logged("Loaded [ alpha_8x8.png ] alphamap. (8x8x32)"));
    int pitch = 0;
    auto* pixels = static_cast<uint32_t*>(masked->LockPixels(&pitch));
    ASSERT_NE(pixels, nullptr);
    // Each alpha texel covers 2 x 2 pixels of the larger picture. At x = 3, y = 5 it is texel (1,
    // 2), whose expected value is 2 * 16 + 1 = 33.
    for (int y : {0, 5, 15})
        for (int x : {0, 3, 14}) EXPECT_EQ(pixels[y * 16 + x] >> 24, static_cast<uint32_t>((y / 2) * 16 + x / 2));
    // The unmasked texture stays opaque, so the alpha was not written into pixels it uses.
    EXPECT_EQ(static_cast<uint32_t*>(plain->LockPixels())[0] >> 24, 0xFFu);
    m_device.ReleaseTexture(plain);
    m_device.ReleaseTexture(masked);
}

// Pictures decoded ahead on a worker load as decoded in place: the same pixels, no second decode, the
// decoder's log lines logged when the texture loads; a picture that failed is decoded again in place,
// so its error is raised by the load that needs it.
TEST_F(TextureTest, PicturesDecodedAheadLoadAsDecodedInPlace) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is decoded ahead";
    // This loader logs before it decodes, which lets the test see when a line written during
    // decoding reaches the log.
    CTexture::RegisterLoader("noisy", [](const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height) {
        LogPrint("decoding %s", name.c_str());
        fake_images::Decode("noisy_ff0000_4x4.png", pixels, width, height);
    });
    CPicturePrefetch ahead;
    ahead.Start({"pic_16x16.png", "alpha_8x8.png", "broken.png", "logo.bmp", "sign.noisy"});
    ahead.Wait();
    // The four are the picture, the alpha map, the broken file and the noisy one, since a failed
    // decode counts too. The bmp has an unsupported type and never reaches the decoder.
    EXPECT_EQ(fake_images::g_decodes, 4);
    EXPECT_FALSE(Logged("decoding sign.noisy"));

    CTexture* masked = m_device.CreateTexture();
    masked->SetAlphaMap("alpha_8x8.png", 1);
    ASSERT_TRUE(masked->Load("pic_16x16.png", &ahead));
    CTexture* noisy = m_device.CreateTexture();
    ASSERT_TRUE(noisy->Load("sign.noisy", &ahead));
    // The count has not moved, so both loads and the alpha map used what was decoded ahead. The
    // held-back log line appears only now.
    EXPECT_EQ(fake_images::g_decodes, 4);
    EXPECT_TRUE(Logged("decoding sign.noisy"));
    EXPECT_EQ(static_cast<uint32_t*>(masked->LockPixels())[5 * 16 + 3] >> 24, uint32_t((5 / 2) * 16 + 3 / 2));
    EXPECT_EQ(static_cast<uint32_t*>(noisy->LockPixels())[0] & 0xFFFFFF, 0xFF0000u);

    CTexture* broken = m_device.CreateTexture();
    // The failure during prefetching was not reported there. Loading decodes the file once more,
    // which raises the count to 5 and throws where the caller can handle it.
    EXPECT_THROW(broken->Load("broken.png", &ahead), CUserException);
    EXPECT_EQ(fake_images::g_decodes, 5);
    // Loaders are registered on the class rather than on this device, so the entry is taken back
    // before other tests run.
    CTexture::RegisterLoader("noisy", nullptr);
    for (CTexture* texture : {masked, noisy, broken}) m_device.ReleaseTexture(texture);
}

TEST_F(TextureTest, AMadeTextureWhosePictureFailsIsReleasedWithTheError) {
    // When MakeTexture throws, the caller gets no pointer to release, so the function must release
    // its own texture. An unchanged count proves it.
    const int before = m_device.GetTextureCount();
    EXPECT_THROW(MakeTexture(&m_device, "logo.BMP", ""), CUserException);
    EXPECT_EQ(m_device.GetTextureCount(), before);
}

TEST_F(TextureTest, UnsupportedExtensionIsAUserError) {
    CTexture* texture = m_device.CreateTexture();
    try {
        texture->Load("logo.BMP");
        FAIL() << "no error";
    } catch (const CUserException& error) {
        // The message carries the normalised name, so the file asked for as logo.BMP is reported
        // in lower case.
        EXPECT_STREQ(error.what(), "LoadGFX : Unable to load file [logo.bmp], unsupported file type [bmp]");
    }
    m_device.ReleaseTexture(texture);
}

TEST_F(TextureTest, NonPowerOfTwoIsResizedWithAWarning) {
    CTexture* texture = m_device.CreateTexture();
    ASSERT_TRUE(texture->Load("odd_300x200.png"));
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_TRUE(Logged("PERFORMANCE Warning in file [odd_300x200.png] : Size SHOULD be a power of 2 (is 300x200). "
                       "Resizing to (256x256)"));
    // The line gives the decoded size of 300x200, although the texture itself is now 256x256.
    EXPECT_TRUE(Logged("Loaded [ odd_300x200.png ]. (300x200x32)("));
    m_device.ReleaseTexture(texture);
}

TEST_F(TextureTest, FitPowerOfTwo) {
    // Each side goes to the nearest power of two, and a tie goes down: 100 becomes 128, 400
    // becomes 512, but 384, midway between 256 and 512, becomes 256. Zero becomes 1 and 4096 comes
    // down to 2048. With low quality on, 1024 drops to 512 while 64 stays. The last column is the
    // return value, true only when neither side changed.
    struct Case {
        int width, height;
        bool lowQuality;
        int fitWidth, fitHeight;
        bool unchanged;
    } cases[] = {
        {256, 256, false, 256, 256, true},  {256, 100, false, 256, 128, false}, {300, 300, false, 256, 256, false},
        {384, 384, false, 256, 256, false}, {400, 1, false, 512, 1, false},      {1024, 64, true, 512, 64, false},
        {3, 6, false, 2, 4, false},         {0, 2048, false, 1, 2048, false},   {4096, 2, false, 2048, 2, false},
    };
    CTexture* texture = m_device.CreateTexture();
    for (const Case& c : cases) {
        // Set again for each row because the device carries the setting over from the previous
        // one.
        m_device.SetLowQuality(c.lowQuality);
        int width = c.width, height = c.height;
        EXPECT_EQ(texture->FitPowerOfTwo(width, height), c.unchanged) << c.width << "x" << c.height;
        EXPECT_EQ(width, c.fitWidth) << c.width;
        EXPECT_EQ(height, c.fitHeight) << c.height;
    }
    m_device.ReleaseTexture(texture);
}

TEST_F(TextureTest, RenderTargetsShareByName) {
    CTexture* a = m_device.CreateTexture();
    CTexture* b = m_device.CreateTexture();
    ASSERT_TRUE(a->CreateRenderTarget(128, "mirror", 0));
    // The name decides: the second request asks for 64 but gets the existing target of 128 and its
    // pixels.
    ASSERT_TRUE(b->CreateRenderTarget(64, "mirror", 0));
    EXPECT_EQ(b->GetWidth(), 128);
    EXPECT_EQ(a->LockPixels(), b->LockPixels());
    // A last argument of 5 is refused with a false return, whereas choosing a cube face on this
    // target throws.
    EXPECT_FALSE(a->CreateRenderTarget(64, "x", 5));
    EXPECT_THROW(a->SetCubeFace(0), CUserException);
    m_device.ReleaseTexture(a);
    m_device.ReleaseTexture(b);
}

}  // namespace
