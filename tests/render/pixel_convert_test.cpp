// Upload conversions: triangle filter, top-left copy, 16-bit packing with and without dithering, DXT1.
#include <gtest/gtest.h>

#include <string>

#include "render/pixel_convert.h"
#include "render/result_text.h"

namespace {

// Feeds small pictures with known pixels through the resampling, cropping, 16-bit packing and DXT1
// functions, then compares the results with values worked out by hand. Exact equality is used
// where a conversion has one right answer, and a tolerance where filtering or colour reduction
// loses detail. The result text tests at the end look codes up and check the wording, including
// that of codes without a text of their own.
TEST(PixelConvert, TriangleFilterAveragesAndKeepsFlatAreasFlat) {
    std::vector<uint32_t> stripes(8 * 2);
    // The width is even, so both rows alternate alike and form vertical stripes. Their mean is
    // 127.5, and the tolerance of 40 leaves room for filter weights at the borders.
    for (int i = 0; i < 16; ++i) stripes[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    std::vector<uint32_t> half = ResampleTriangle(stripes, 8, 2, 4, 1);
    for (uint32_t p : half) EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 40);
    // This shrinks the width and enlarges the height. Weights that did not add up to one would
    // shift the flat colour, and four different channel values reveal swapped channels.
    std::vector<uint32_t> flat(300 * 200, 0x80402010u);
    for (uint32_t p : ResampleTriangle(flat, 300, 200, 256, 256)) ASSERT_EQ(p, 0x80402010u);
}

TEST(PixelConvert, TopLeftCopyCropsOrPadsWithTransparentBlack) {
    std::vector<uint32_t> source = {1, 2, 3, 4, 5, 6};  // 3 x 2
    EXPECT_EQ(CopyTopLeft(source, 3, 2, 2, 2), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(CopyTopLeft(source, 3, 2, 4, 4),
              (std::vector<uint32_t>{1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PixelConvert, SixteenBitPackingAndDithering) {
    // 0x84 is 132, or 16.5 steps of 8, so it falls between two 5-bit levels. Dithering must raise
    // some of the 16 pixels and not others.
    std::vector<uint32_t> grey(16, 0xFF848484u);
    auto plain = ToR5G6B5(grey, 4, 4, false);
    for (uint16_t p : plain) EXPECT_EQ(p, plain[0]);
    auto dithered = ToR5G6B5(grey, 4, 4, true);
    int high = 0;
    for (uint16_t p : dithered) high += (p >> 11) > (plain[0] >> 11) ? 1 : 0;
    EXPECT_GT(high, 0);
    EXPECT_LT(high, 16);
    EXPECT_EQ(ToA4R4G4B4({0x80FF0000u}, 1, 1, false)[0], 0x8F00);
    EXPECT_EQ(ExpandR5G6B5(0xF800), 0xFFFF0000u);
    uint8_t bgr[3] = {0, 0, 255};  // red
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    // The result replaces the source in the same buffer, low byte first: 0x00, then 0xF8.
    // Dithering must leave full red and zero green and blue as they are.
    DitherBgrTo16(bgr, 1, 1, masks565, true);
    EXPECT_EQ(bgr[0] | bgr[1] << 8, 0xF800);
}

TEST(PixelConvert, Dxt1BlocksDecodeNearTheSource) {
    std::vector<uint32_t> source(4 * 4, 0xFF3060C0u);
    std::vector<uint8_t> blocks = EncodeDxt1(source, 4, 4);
    ASSERT_EQ(blocks.size(), 8u);
    // A block starts with its first colour as a little-endian 565 value. One 5-bit step is about
    // 8, hence the tolerance.
    uint16_t c0 = static_cast<uint16_t>(blocks[0] | blocks[1] << 8);
    uint32_t decoded = ExpandR5G6B5(c0);
    EXPECT_NEAR(static_cast<int>((decoded >> 16) & 0xFF), 0x30, 8);
    EXPECT_NEAR(static_cast<int>(decoded & 0xFF), 0xC0, 8);
    // Partial blocks count as whole ones: 5 x 3 pixels need 2 x 1 blocks of 8 bytes.
    EXPECT_EQ(EncodeDxt1(std::vector<uint32_t>(5 * 3, 0), 5, 3).size(), 2u * 8u);
}

TEST(ResultTexts, KnownAndUnknownCodes) {
    EXPECT_STREQ(ResultText(kResultOk), "No error occurred. ");
    EXPECT_STREQ(ResultText(kResultInvalidCall),
                 "The method call is invalid. For example, a method's parameter may have an invalid value. ");
    EXPECT_STREQ(ResultText(kResultConflictingRenderState), "The currently set render states cannot be used together.");
    EXPECT_STREQ(ResultText(0x12345678), "Unknown error code. ");
}

// Texts about the graphics library name the one the player draws with.
TEST(ResultTexts, NameOpenGLRatherThanDirect3D) {
    EXPECT_STREQ(ResultText(kResultFail), "An undetermined error occurred inside the OpenGL subsystem. ");
    EXPECT_STREQ(ResultText(kResultOutOfMemory), "OpenGL could not allocate sufficient memory to complete the call. ");
    EXPECT_STREQ(ResultText(kResultOutOfVideoMemory),
                 "OpenGL does not have enough display memory to perform the operation. ");
    for (uint32_t code : {kResultOk, kResultFail, kResultOutOfMemory, kResultInvalidArg})
        EXPECT_EQ(std::string(ResultText(code)).find("Direct3D"), std::string::npos);
    for (uint32_t code = 0; code < 4096; ++code)
        EXPECT_EQ(std::string(ResultText(MakeDeviceResult(code))).find("Direct3D"), std::string::npos) << code;
}

}  // namespace
