// The bitmap-font format: glyph boxes from marker pixels, and the errors for images that are not fonts.
#include "render/bitmap_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <png.h>

#include <cstdio>
#include <fstream>

#include "base/user_exception.h"
#include "render/recording_device.h"
#include "resources/file.h"

namespace {

// Font images are built in memory from marker pixels, cut into glyph boxes by ParseBitmapFont, and
// compared with positions worked out from a fixed glyph size. Glyphs are 3 by 5 pixels with a one
// pixel separator, so columns repeat every 4 pixels and rows every 6. Malformed and random images
// must end in a CUserException or in boxes that lie inside the image. The last test sends the same
// kind of image through a PNG file and CBitmapFont.
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

struct FontImage {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Rows of glyphs (counts per row), each glyph closed by a marker column, each row by a marker line;
// a row ends with a marker right where the next glyph would start.
FontImage MakeFontImage(const std::vector<int>& rowCounts) {
    FontImage image;
    // Room for 17 glyphs and the marker that ends their row: 17 * 4 + 1 = 69 columns, with that
    // marker at x = 68. This lets a test build a row that is one glyph too long.
    image.width = 17 * (kGlyphWidth + 1) + 1;
    image.height = static_cast<int>(rowCounts.size()) * (kGlyphHeight + 1);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0x00FFFFFF);
    auto set = [&](int x, int y) { image.pixels[static_cast<size_t>(y) * image.width + x] = kDefaultFontMarker; };
    for (size_t row = 0; row < rowCounts.size(); ++row) {
        int top = static_cast<int>(row) * (kGlyphHeight + 1);
        // Only the top pixel of the separator column is set: x = 3 for glyph 0, x = 7 for glyph 1.
        for (int glyph = 0; glyph < rowCounts[row]; ++glyph) set(glyph * (kGlyphWidth + 1) + kGlyphWidth, top);
        set(rowCounts[row] * (kGlyphWidth + 1), top);
        // The marker line under the row also passes through column 0, where the parser finds the
        // glyph height.
        for (int x = 0; x < image.width; ++x) set(x, top + kGlyphHeight);
    }
    return image;
}

// Returns an empty string when the image is accepted, which no expected error equals.
std::string ParseError(const FontImage& image) {
    GlyphBox boxes[kBitmapGlyphCount] = {};
    try {
        ParseBitmapFont(image.pixels.data(), image.width, image.height, kDefaultFontMarker, "f.png", boxes);
    } catch (const CUserException& error) {
        return error.what();
    }
    return "";
}

TEST(BitmapFontTest, FiveFullRowsAndFourteenGlyphsLoad) {
    FontImage image = MakeFontImage({16, 16, 16, 16, 16, 14});
    GlyphBox boxes[kBitmapGlyphCount] = {};
    int height = ParseBitmapFont(image.pixels.data(), image.width, image.height, kDefaultFontMarker, "f.png", boxes);
    EXPECT_EQ(height, kGlyphHeight);
    EXPECT_EQ(boxes[0].x, 0);
    // Glyph 17 is the second one in the second row, because a full row holds 16: x = 4, y = 6.
    EXPECT_EQ(boxes[17].x, kGlyphWidth + 1);
    EXPECT_EQ(boxes[17].y, kGlyphHeight + 1);
    // 93 = 5 * 16 + 13, so the last glyph is number 13 of row 5, at x = 52 and y = 30.
    EXPECT_EQ(boxes[93].x, 13 * (kGlyphWidth + 1));
    EXPECT_EQ(boxes[93].y, 5 * (kGlyphHeight + 1));
    EXPECT_EQ(boxes[93].width, kGlyphWidth);
    EXPECT_EQ(boxes[93].height, kGlyphHeight);
}

TEST(BitmapFontTest, ImagesThatAreNotFontsGiveTheFontErrors) {
    const std::string malformed = "Malformed font for file [f.png] (at char ";
    struct Case {
        const char* what;
        FontImage image;
        std::string error;
    } cases[] = {
        {"a row of 15", MakeFontImage({15}), malformed + "15)"},
        {"a row of 17", MakeFontImage({17}), malformed + "17)"},
        {"an empty second row", MakeFontImage({16, 0}), malformed + "16)"},
        {"an image that ends after two rows", MakeFontImage({16, 16}), malformed + "32)"},
    };
    // The number in the message is the count of glyphs read when the layout stopped fitting. Two
    // full rows and then no more image give 32, and an empty second row gives 16.
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.image), c.error) << c.what;

    const std::string noHeight = "Error loading font from file [f.png] (Can't find height of font)\n";
    FontImage noMarker = MakeFontImage({16});
    // Clearing column 0 removes the marker that gives the height, while the rest of the font stays
    // intact.
    for (int y = 0; y < noMarker.height; ++y) noMarker.pixels[static_cast<size_t>(y) * noMarker.width] = 0;
    EXPECT_EQ(ParseError(noMarker), noHeight);
    FontImage markerOnTop = MakeFontImage({16});
    // A marker in the very first pixel would mean a height of 0, which is refused in the same way
    // as a missing one.
    markerOnTop.pixels[0] = kDefaultFontMarker;
    EXPECT_EQ(ParseError(markerOnTop), noHeight);
    // An image of 0 by 0 has no pixel to read, so the size must be checked before the data is
    // touched.
    EXPECT_EQ(ParseError(FontImage{}), noHeight);
}

TEST(BitmapFontTest, RandomImagesGiveBoxesInsideTheImageOrAnError) {
    // A fixed seed gives the same 500 images in each run, so a failure can be repeated.
    unsigned seed = 11;
    // The comma first advances the seed, with unsigned wrap-around, and then returns its bits 16
    // to 30, a number from 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 500; ++round) {
        FontImage image;
        // Sizes start at 0, so images without any pixels are tried too.
        image.width = static_cast<int>(next() % 80);
        image.height = static_cast<int>(next() % 40);
        image.pixels.resize(static_cast<size_t>(image.width) * image.height);
        // Mostly glyph pixels, with markers sprinkled at a rate that varies per image.
        unsigned rate = next() % 8 + 2;
        // The rate lies between 2 and 9, so from about half to about a ninth of the pixels become
        // markers.
        for (uint32_t& pixel : image.pixels) pixel = next() % rate == 0 ? kDefaultFontMarker : 0x00FFFFFF;
        GlyphBox boxes[kBitmapGlyphCount] = {};
        try {
            int height = ParseBitmapFont(image.pixels.data(), image.width, image.height, kDefaultFontMarker, "r.png", boxes);
            EXPECT_GT(height, 0);
            // The boxes start as zeros, so a width above 0 also shows that each one was filled
            // before success was reported.
            for (const GlyphBox& box : boxes) {
                EXPECT_GE(box.x, 0);
                EXPECT_GT(box.width, 0);
                EXPECT_LE(box.x + box.width, image.width);
                EXPECT_LE(box.y + box.height, image.height);
            }
        } catch (const CUserException&) {
        }
    }
}

// Writes the font image as an RGB PNG file.
bool WriteFontPng(const std::string& path, const FontImage& image) {
    std::vector<unsigned char> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts drop
        // the higher bits.
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    png_image png{};
    // libpng's simplified interface refuses a structure without its version; the other fields may
    // stay zero.
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The zero row stride means rows packed without padding, as rgb is filled, and the result is
    // nonzero on success.
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

TEST(BitmapFontTest, LoadReadsTheImageFileAndRefusesCorruptOnes) {
    const std::string good = ::testing::TempDir() + "kyrel_font_good.png";
    const std::string cut = ::testing::TempDir() + "kyrel_font_cut.png";
    ASSERT_TRUE(WriteFontPng(good, MakeFontImage({16, 16, 16, 16, 16, 14})));
    {
        std::ifstream in(good, std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The temporary stream is closed at the end of this statement, so the half-length file is
        // fully written before it is loaded.
        std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    }
    CRecordingDevice device;
    ASSERT_TRUE(device.Open(nullptr, false, 320, 240, 32));

    CBitmapFont font(&device, good.c_str());
    font.Load();
    EXPECT_EQ(font.GetHeight(), kGlyphHeight);
    EXPECT_EQ(font.GetGlyph(93).y, 5 * (kGlyphHeight + 1));
    font.Print(nullptr, 300, 230, "%s", "~~ ~");  // partly off the screen: clipped, not written outside
    // The whole string is drawn under one lock of the back buffer, not one per character.
    EXPECT_EQ(device.CountCalls("LockBackBuffer"), 1);

    CBitmapFont broken(&device, cut.c_str());
    // Constructing a font does not touch the file, so both a cut and a missing image fail only in
    // Load.
    EXPECT_THROW(broken.Load(), CUserException);
    CBitmapFont missing(&device, "no-such-font.png");
    EXPECT_THROW(missing.Load(), CUserException);
    std::remove(good.c_str());
    std::remove(cut.c_str());
}

}  // namespace
