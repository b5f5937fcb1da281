// PNG layouts and JPEG decoding against reference pixels, in both byte orders, and the refusals.
#include <png.h>
#include <zlib.h>

#include "base/user_exception.h"
#include "file_system_fixture.h"
#include "resources/image_loaders.h"
#include "resources/jpeg_decoder.h"
#include "resources/png_decoder.h"
#include "support/image_builder.h"
#include "support/pak_builder.h"

using ImageTest = FileSystemTest;

namespace {

// Works on its own copy and exchanges the first and third byte of each pixel: 1 2 3 becomes 3 2 1.
// The test i + 2 < size keeps an incomplete last pixel untouched.
std::vector<unsigned char> Swapped(std::vector<unsigned char> rgb) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// Only CUserException is turned into text; another exception type passes through and fails the
// test. The marker returned at the end lets a test also expect that nothing was thrown.
std::string MessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const CUserException& error) {
        return error.GetMessage();
    }
    return "<no error>";
}

}  // namespace

TEST_F(ImageTest, EveryPngLayoutDecodesToItsColours) {
    for (const PngLayout& layout : AllPngLayouts()) {
        SCOPED_TRACE(layout.Describe());
        std::vector<unsigned char> expected;
        // The width of 13 is no multiple of 8: at 1 bit per pixel a row takes 2 bytes with 3 bits
        // to spare, so a decoder that mishandles row ends would shift the pixels. BuildPng fills
        // expected with the colours to compare with.
        ASSERT_TRUE(WriteBytes("picture.png", BuildPng(13, 7, layout, &expected)));
        for (bool swapped : {false, true}) {
            CPngDecoder decoder(swapped);
            int width = 0, height = 0;
            decoder.PngInfo("picture.png", width, height);
            ASSERT_EQ(width, 13);
            ASSERT_EQ(height, 7);
            // PngInfo comes first because its size decides the buffer: 13 x 7 x 3 = 273 bytes. The
            // cast makes the whole product a size_t instead of an int.
            std::vector<unsigned char> pixels(size_t(width) * height * 3);
            decoder.PngRead("picture.png", pixels.data(), pixels.size());
            EXPECT_EQ(pixels, swapped ? Swapped(expected) : expected);
        }
    }
}

TEST_F(ImageTest, LoadersGiveBlueGreenRedFromAnyPlace) {
    std::vector<unsigned char> red(4 * 2 * 3);
    // Sets the first byte of each triple, so the builder gets pure red in red, green, blue order.
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    PakBuilder().Add("Textures\\Red.jpg", BuildJpeg(4, 2, red, 100)).WriteTo("data.pak");
    WriteBytes("red.png", BuildPng(4, 2, {PNG_COLOR_TYPE_RGB, 8}));

    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    // The loader is picked by the extension in any case, then called with a name in another case.
    // The picture exists only as an archive entry, so the loader reads through the same look-up as
    // other files.
    FindImageLoader("TEXTURES\\RED.JPG")("textures\\red.jpg", pixels, width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    // The loader gives blue first and red last, the reverse of what went in. The margin of 2 is
    // there because JPEG is lossy even at quality 100.
    EXPECT_LE(pixels[0], 2);
    EXPECT_LE(pixels[1], 2);
    EXPECT_GE(pixels[2], 253);
    EXPECT_EQ(FindImageLoader("a.png"), &LoadPngImage);
    // An unknown extension gives a null pointer, so the result must be tested before it is called,
    // unless the extension is known.
    EXPECT_EQ(FindImageLoader("a.gif"), nullptr);
}

TEST_F(ImageTest, JpegMatchesTheLibraryInBothOrders) {
    // Neither 37 nor 21 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly used.
    std::vector<unsigned char> jpeg = BuildJpeg(37, 21, TestPicture(37, 21), 85);
    WriteBytes("photo.jpg", jpeg);
    int width = 0, height = 0;
    // The reference is decoded from the same compressed bytes and not taken from the source
    // picture, so the comparison can be exact although JPEG loses detail.
    std::vector<unsigned char> reference = ReferenceJpegDecode(jpeg, width, height);
    for (bool swapped : {false, true}) {
        CJpegDecoder decoder(swapped);
        int w = 0, h = 0;
        decoder.JpegInfo("photo.jpg", w, h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        std::vector<unsigned char> pixels(size_t(w) * h * 3);
        decoder.JpegRead("photo.jpg", pixels.data(), pixels.size());
        EXPECT_EQ(pixels, swapped ? Swapped(reference) : reference);
    }
}

TEST_F(ImageTest, BadFilesGiveTheirMessages) {
    std::vector<unsigned char> png = BuildPng(16, 16, {PNG_COLOR_TYPE_RGB, 8});
    std::vector<unsigned char> jpeg = BuildJpeg(16, 16, TestPicture(16, 16));
    WriteBytes("jpeg-inside.png", jpeg);
    // Half of the file still has the signature and the header, so it passes as a PNG and fails
    // later, while reading.
    WriteBytes("truncated.png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2));
    std::vector<unsigned char> badCrc = png;
    badCrc[20] ^= 0xff;  // inside the header chunk
    WriteBytes("bad-header.png", badCrc);
    WriteBytes("grey.jpg", BuildJpeg(8, 8, TestPicture(8, 8), 90, true));
    WriteBytes("png-inside.jpg", png);
    WriteBytes("empty.jpg", {});
    {
        // claims 65536 x 65536 pixels, with a correct checksum: refused before asking for the memory
        std::vector<unsigned char> huge = BuildPng(1, 1, {PNG_COLOR_TYPE_RGB, 8});
        PutU32At(huge, 16, 0x00000100);
        PutU32At(huge, 20, 0x00000100);
        // The checksum covers the chunk's type and its data, 4 + 13 = 17 bytes from offset 12, and
        // is kept at 29. It is computed after both sizes are written; otherwise the file would be
        // refused for a CRC error and not for its size.
        uint32_t crc = crc32(0, huge.data() + 12, 17);
        PutU32At(huge, 29, __builtin_bswap32(crc));
        WriteBytes("huge.png", huge);
    }

    // Returns the work without doing it, so the exception is thrown inside MessageOf. The name is
    // captured by value because the argument is gone by the time the work runs.
    auto png24 = [](const std::string& name) {
        return [name] {
            std::vector<unsigned char> pixels;
            int width, height;
            LoadPngImage(name, pixels, width, height);
        };
    };
    auto jpeg24 = [](const std::string& name) {
        return [name] {
            std::vector<unsigned char> pixels;
            int width, height;
            LoadJpegImage(name, pixels, width, height);
        };
    };
    EXPECT_EQ(MessageOf(png24("missing.png")), "PngLoad : Cannot open File [missing.png].");
    EXPECT_EQ(MessageOf(png24("jpeg-inside.png")), "PngLoad : File [jpeg-inside.png] is not a valid PNG file.");
    EXPECT_EQ(MessageOf(png24("truncated.png")), "PngLoad : Error while reading PNG. File [truncated.png] : Read past the end of the file");
    EXPECT_EQ(MessageOf(png24("bad-header.png")), "PngLoad : Error while reading PNG. File [bad-header.png] : IHDR: CRC error");
    // The message is not a CRC error, which shows that the new checksum was accepted and the
    // claimed size was the reason.
    EXPECT_EQ(MessageOf(png24("huge.png")), "PngLoad : Error while reading PNG. File [huge.png] : Invalid IHDR data");
    EXPECT_EQ(MessageOf(jpeg24("missing.jpg")), "Cannot open file [missing.jpg]");
    EXPECT_EQ(MessageOf(jpeg24("grey.jpg")), "File [grey.jpg] is not valid JPEG file. (24Bits files only)");
    EXPECT_EQ(MessageOf(jpeg24("png-inside.jpg")), "File [png-inside.jpg] is not valid JPEG file.");
    // An empty file does open, so it is reported as not being a JPEG and not as a file that cannot
    // be opened.
    EXPECT_EQ(MessageOf(jpeg24("empty.jpg")), "File [empty.jpg] is not valid JPEG file.");
}

namespace {

// The picture with its header's size changed; the pixel data stays what it was.
std::vector<unsigned char> JpegClaiming(uint16_t width, uint16_t height) {
    std::vector<unsigned char> jpeg = BuildJpeg(16, 16, TestPicture(16, 16));
    // Starts behind the two bytes that open each JPEG. The limit at + 9 < size keeps the writes,
    // which reach at + 8, inside the vector. If no such marker is found, the picture comes back
    // unchanged.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {  // start of frame: length, precision, height, width
            // Both sizes are stored high byte first and the height comes before the width: 8192 is
            // 0x2000, written as 0x20 0x00.
            jpeg[at + 5] = height >> 8, jpeg[at + 6] = height & 0xff;
            jpeg[at + 7] = width >> 8, jpeg[at + 8] = width & 0xff;
            break;
        }
    }
    return jpeg;
}

std::vector<unsigned char> PngClaiming(uint32_t width, uint32_t height, const PngLayout& layout) {
    std::vector<unsigned char> png = BuildPng(16, 16, layout);
    // PNG numbers have their high byte first while PutU32At writes the low byte first, hence the
    // swaps. The checksum is written last because it covers the two sizes.
    PutU32At(png, 16, __builtin_bswap32(width));
    PutU32At(png, 20, __builtin_bswap32(height));
    PutU32At(png, 29, __builtin_bswap32(uint32_t(crc32(0, png.data() + 12, 17))));
    return png;
}

}  // namespace

// A header that claims more than its data can hold, or more pixels than any picture may have, is refused
// before pixel memory is asked for; a picture that truly is that plain still loads.
TEST_F(ImageTest, PicturesClaimingMoreThanTheirDataHoldsAreRefused) {
    // The limit is 8192 x 8192 = 67108864 pixels. 16384 x 4096 is exactly that many, so it passes
    // the limit and is refused for its data; 16384 x 8192 is twice as many and is refused for the
    // limit. The plain pictures compress very well and show that a small file alone is no reason
    // to refuse.
    const struct {
        const char* file;
        std::vector<unsigned char> bytes;
        const char* message;  // how it starts; null when the picture loads
    } kCases[] = {
        {"vast.jpg", JpegClaiming(8192, 8192), "File [vast.jpg] is not valid JPEG file. (bytes of data cannot hold 8192x8192 pixels)"},
        {"huge.jpg", JpegClaiming(16384, 16384), "File [huge.jpg] is not valid JPEG file. (16384x16384 pixels, more than the 67108864 (8192x8192) a picture may have)"},
        {"vast.png", PngClaiming(8192, 8192, {PNG_COLOR_TYPE_RGB, 8}), "PngLoad : Error while reading PNG. File [vast.png] : bytes of data cannot hold 8192x8192 pixels"},
        {"vast-1bit.png", PngClaiming(16384, 4096, {PNG_COLOR_TYPE_GRAY, 1}), "PngLoad : Error while reading PNG. File [vast-1bit.png] : bytes of data cannot hold 16384x4096 pixels"},
        {"wide.png", PngClaiming(16384, 8192, {PNG_COLOR_TYPE_GRAY, 1}), "PngLoad : Error while reading PNG. File [wide.png] : 16384x8192 pixels, more than the 67108864 (8192x8192) a picture may have"},
        {"plain.jpg", BuildJpeg(1024, 1024, std::vector<unsigned char>(1024 * 1024 * 3, 128)), nullptr},
        {"plain.png", BuildPng(1024, 1024, {PNG_COLOR_TYPE_GRAY, 1}), nullptr},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.file);
        WriteBytes(testCase.file, testCase.bytes);
        std::string message = MessageOf([&] {
            std::vector<unsigned char> pixels;
            int width = 0, height = 0;
            FindImageLoader(testCase.file)(testCase.file, pixels, width, height);
        });
        if (!testCase.message) {
            EXPECT_EQ(message, "<no error>");
            continue;
        }
        // the byte count depends on the library that wrote the file
        std::string expected = testCase.message;
        // The table leaves out the number before this phrase. It is taken from the real message
        // and inserted: from "(623 bytes of data" the code cuts "623 " with its space, starting
        // behind the last bracket, colon or space. The messages about the limit have no such
        // phrase and are compared as they stand.
        size_t count = expected.find("bytes of data");
        if (count != std::string::npos) {
            size_t digits = message.find(" bytes of data");
            // Stops here if the phrase is absent, since the positions computed below would be
            // meaningless.
            ASSERT_NE(digits, std::string::npos) << message;
            size_t start = message.find_last_of("(: ", digits - 1) + 1;
            expected.insert(count, message.substr(start, digits - start + 1));
        }
        // A search that may match only at position 0 tests for a beginning, so the message may go
        // on after the expected text.
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    }
}

// A picture that cannot be found may have been in an archive that was left out: the message says which and why.
TEST_F(ImageTest, MissingPicturesNameTheArchivesLeftOut) {
    std::vector<unsigned char> truncated = PakBuilder().Add("sky.png", "x").Build();
    // Seven bytes end before the header is complete.
    truncated.resize(7);
    WriteBytes("broken.pak", truncated);
    // Long enough for a header, with the right magic. The next two bytes, '?' and 'n', are 0x3f
    // and 0x6e and read low byte first as 0x6e3f = 28223, the version in the note.
    WriteFile("other.pak", "PAK?nothing more");
    PakBuilder().Add("fine.txt", "fine").WriteTo("good.pak");
    // Each sentence starts with a space because the note is joined directly to the message.
    // good.pak loaded, so it is not named although it lacks the picture too.
    const char* kNote =
        " Pak archive [broken.pak] was left out: file too short for a pak header."
        " Pak archive [other.pak] was left out: version 28223 is not 1024.";
    std::vector<unsigned char> pixels;
    int width, height;
    EXPECT_EQ(MessageOf([&] { LoadPngImage("sky.png", pixels, width, height); }),
              std::string("PngLoad : Cannot open File [sky.png].") + kNote);
    // broken.pak was built with sky.png and not sky.jpg, yet the note is the same: it names the
    // archives left out without knowing what they held.
    EXPECT_EQ(MessageOf([&] { LoadJpegImage("sky.jpg", pixels, width, height); }),
              std::string("Cannot open file [sky.jpg]") + kNote);

    // Without the two files and after the reset, nothing was left out, so the message must be bare
    // again.
    ResetFileSystem();
    std::filesystem::remove("broken.pak");
    std::filesystem::remove("other.pak");
    EXPECT_EQ(MessageOf([&] { LoadPngImage("sky.png", pixels, width, height); }), "PngLoad : Cannot open File [sky.png].");
}
