// The converter's PCX reader: pictures of both kinds it reads, files written by hand, and files that are
// cut short or lie about their sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx_decoder.h"
#include "support/image_builder.h"

namespace {

std::vector<unsigned char> FewColours(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
        const unsigned colour = unsigned(pixel / 5 % 7);  // runs, and a byte with both top bits set below
        rgb[pixel * 3] = static_cast<unsigned char>(colour * 40);
        rgb[pixel * 3 + 1] = static_cast<unsigned char>(255 - colour * 30);
        rgb[pixel * 3 + 2] = static_cast<unsigned char>(colour == 5 ? 0xC5 : colour);
    }
    return rgb;
}

std::vector<unsigned char> Header(int width, int height, int planes, int lineBytes) {
    std::vector<unsigned char> header(128, 0);
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    header[8] = static_cast<unsigned char>(width - 1);
    header[10] = static_cast<unsigned char>(height - 1);
    header[65] = static_cast<unsigned char>(planes);
    header[66] = static_cast<unsigned char>(lineBytes);
    return header;
}

}  // namespace

// Odd widths (rows padded), runs longer than a row, one pixel, both kinds.
TEST(PcxDecoderTest, ReadsWhatWasWritten) {
    struct Case {
        int width, height;
        bool paletted;
    } cases[] = {{5, 3, true}, {5, 3, false}, {1, 1, true}, {1, 1, false}, {130, 4, true}, {71, 9, false}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.paletted ? " paletted" : " rgb");
        const std::vector<unsigned char> rgb = FewColours(c.width, c.height);
        const std::vector<unsigned char> file = BuildPcx(c.width, c.height, rgb, c.paletted);
        PcxPicture picture;
        std::string why;
        ASSERT_TRUE(DecodePcx(file.data(), file.size(), picture, why)) << label << ": " << why;
        EXPECT_EQ(picture.width, c.width) << label;
        EXPECT_EQ(picture.height, c.height) << label;
        EXPECT_EQ(picture.rgb, rgb) << label;
    }
}

// Written by hand, so that the reader is not only checked against the tests' own writer: a paletted row
// of three from one run (with its pad byte), and a 24-bit row of two whose blue plane holds a run of one.
TEST(PcxDecoderTest, ReadsHandWrittenFiles) {
    std::vector<unsigned char> paletted = Header(3, 1, 1, 4);
    paletted.insert(paletted.end(), {0xC3, 0x01, 0x00, 0x0C});
    paletted.resize(paletted.size() + 768, 0);
    paletted[paletted.size() - 768 + 3] = 10;
    paletted[paletted.size() - 768 + 4] = 20;
    paletted[paletted.size() - 768 + 5] = 30;
    std::vector<unsigned char> planar = Header(2, 1, 3, 2);
    planar.insert(planar.end(), {0xC2, 0xFF, 0x05, 0x06, 0xC1, 0xC8, 0x07});
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        std::vector<unsigned char> rgb;
    } cases[] = {{"paletted", paletted, {10, 20, 30, 10, 20, 30, 10, 20, 30}},
                 {"planar", planar, {255, 5, 200, 255, 6, 7}}};
    for (const Case& c : cases) {
        PcxPicture picture;
        std::string why;
        ASSERT_TRUE(DecodePcx(c.file.data(), c.file.size(), picture, why)) << c.name << ": " << why;
        EXPECT_EQ(picture.rgb, c.rgb) << c.name;
    }
}

// Every damaged file is refused with its reason and no pixels; none is read past its end.
TEST(PcxDecoderTest, RefusesDamagedFilesWithTheirReason) {
    const std::vector<unsigned char> good = BuildPcx(6, 4, FewColours(6, 4), true);
    const std::vector<unsigned char> goodRgb = BuildPcx(6, 4, FewColours(6, 4), false);
    const auto changed = [](std::vector<unsigned char> file, size_t offset, std::vector<unsigned char> bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + long(offset));
        return file;
    };
    std::vector<unsigned char> noMarker = good;
    noMarker[noMarker.size() - 769] = 0;
    std::vector<unsigned char> cutInRun = Header(2, 1, 3, 2);
    cutInRun.push_back(0xC2);
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "header is cut short"},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 128), "no 256-colour palette"},
        {"palette marker lost", noMarker, "no 256-colour palette"},
        {"pixels cut short", std::vector<unsigned char>(goodRgb.begin(), goodRgb.end() - 5), "PCX pixels are cut short"},
        {"cut inside a run", cutInRun, "cut short inside a run"},
        {"taller than its pixels", changed(good, 10, {40, 0}), "cut short at row"},
        {"corners swapped", changed(good, 4, {9, 0}), "corners are swapped"},
        {"huge", changed(good, 8, {0xff, 0xff, 0xff, 0xff}), "too large"},
        {"rows shorter than the picture", changed(good, 66, {2, 0}), "rows are shorter"},
        {"1 bit a pixel", changed(good, 3, {1}), "is not read"},
        {"unknown version", changed(good, 1, {9}), "not a PCX"},
    };
    for (const Case& c : cases) {
        PcxPicture picture;
        std::string why;
        EXPECT_FALSE(DecodePcx(c.file.data(), c.file.size(), picture, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_TRUE(picture.rgb.empty()) << c.name;
    }
}
