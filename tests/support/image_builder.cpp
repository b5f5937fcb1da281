// PNG and JPEG encoding with libpng and libjpeg-turbo, and PCX by hand, for test fixtures.
#include "support/image_builder.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
// jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

namespace {

// Encodes pictures as PNG, JPEG and PCX bytes in memory and decodes JPEG for comparison. BuildPng
// takes its pixels from the formula in Sample and records the expected colours in the same loop,
// so a decoder is checked against the input itself. libpng delivers its output through
// AppendBytes, whose io pointer is the vector BuildPng returns. The JPEG and PCX builders take
// packed three-byte pixels, such as those of TestPicture, and WriteBytes puts finished bytes on
// disk.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A null flush function would select libpng's default, which takes the io pointer for a FILE; here
// it is a vector.
void NoFlush(png_structp) {}

// One step right adds 7 + y, so rows differ in slope as well as in start. Sample(2, 3, 1, 5) is 14
// + 39 + 101 + 155 + 6 = 315.
unsigned Sample(int x, int y, int channel, unsigned seed) { return (x * 7 + y * 13 + channel * 101 + seed * 31 + x * y) & 0xffff; }

}  // namespace

// colorType indexes the table, so it must lie in 0 to 6; 1 and 5 are no PNG colour types. An
// interlaced palette layout of depth 4 reads "palette4 interlaced".
std::string PngLayout::Describe() const {
    static const char* kinds[] = {"grey", "?", "rgb", "palette", "grey+alpha", "?", "rgba"};
    return std::string(kinds[colorType]) + std::to_string(bitDepth) + (interlaced ? " interlaced" : "");
}

std::vector<PngLayout> AllPngLayouts() {
    return {
        {PNG_COLOR_TYPE_GRAY, 1},        {PNG_COLOR_TYPE_GRAY, 2},         {PNG_COLOR_TYPE_GRAY, 4},
        {PNG_COLOR_TYPE_GRAY, 8},        {PNG_COLOR_TYPE_GRAY, 16},        {PNG_COLOR_TYPE_PALETTE, 1},
        {PNG_COLOR_TYPE_PALETTE, 2},     {PNG_COLOR_TYPE_PALETTE, 4},      {PNG_COLOR_TYPE_PALETTE, 8},
        {PNG_COLOR_TYPE_RGB, 8},         {PNG_COLOR_TYPE_RGB, 16},         {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8},    {PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {PNG_COLOR_TYPE_RGB, 8, true},   {PNG_COLOR_TYPE_PALETTE, 4, true}, {PNG_COLOR_TYPE_GRAY, 2, true},
    };
}

std::vector<unsigned char> BuildPng(int width, int height, const PngLayout& layout,
                                    std::vector<unsigned char>* expectedRgb) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the result is then an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    int paletteSize = 1 << std::min(layout.bitDepth, 8);
    std::vector<png_color> palette(paletteSize);
    for (int i = 0; i < paletteSize; ++i) {
        // The casts wrap modulo 256: entry 3 is 122, 240, 17. As 37 is odd, no two entries share a
        // red value, so a wrong index shows in the colour.
        palette[i] = {static_cast<png_byte>(i * 37 + 11), static_cast<png_byte>(255 - i * 5), static_cast<png_byte>(i * 91)};
    }
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), paletteSize);
    png_write_info(png, info);
    if (layout.bitDepth == 16) png_set_swap(png);  // rows below are built little-endian

    int channels = png_get_channels(png, info);
    int depth = layout.bitDepth;
    int maxValue = (1 << depth) - 1;
    std::vector<std::vector<unsigned char>> rows(height);
    if (expectedRgb) expectedRgb->assign(size_t(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        std::vector<unsigned char>& row = rows[y];
        // Rounds up to whole bytes: 5 grey pixels of 2 bits need 2 bytes. The zero fill matters
        // because packed pixels are OR-ed in below.
        row.assign((size_t(width) * channels * depth + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            unsigned char* expected = expectedRgb ? expectedRgb->data() + (size_t(y) * width + x) * 3 : nullptr;
            if (depth < 8) {
                unsigned value = Sample(x, y, 0, 3) & maxValue;
                int bit = x * depth;
                // The leftmost pixel takes the high bits. At depth 2, x = 5 starts at bit 10: byte
                // 1, shifted left by 8 - 2 - 2 = 4.
                row[bit / 8] |= static_cast<unsigned char>(value << (8 - depth - bit % 8));
                if (expected) {
                    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
                        expected[0] = palette[value].red, expected[1] = palette[value].green, expected[2] = palette[value].blue;
                    } else {
                        // 255 is a multiple of 1, 3 and 15, so nothing is rounded: at depth 2 a
                        // value of 2 gives 170.
                        expected[0] = expected[1] = expected[2] = static_cast<unsigned char>(value * 255 / maxValue);
                    }
                }
                continue;
            }
            unsigned channelValues[4];
            for (int c = 0; c < channels; ++c) {
                unsigned value = Sample(x, y, c, 5) & (layout.colorType == PNG_COLOR_TYPE_PALETTE ? paletteSize - 1 : 0xff);
                channelValues[c] = value;
                if (depth == 8) row[size_t(x) * channels + c] = static_cast<unsigned char>(value);
                else {
                    // In channel 1 the value 0x5A becomes 0x5A01, stored as 01 5A; png_set_swap
                    // turns it into PNG's big-endian order.
                    unsigned wide = value * 256 + (c & 1);  // a low byte that stripping must drop
                    row[(size_t(x) * channels + c) * 2] = static_cast<unsigned char>(wide & 0xff);
                    row[(size_t(x) * channels + c) * 2 + 1] = static_cast<unsigned char>(wide >> 8);
                }
            }
            if (!expected) continue;
            switch (layout.colorType) {
            case PNG_COLOR_TYPE_PALETTE: {
                const png_color& colour = palette[channelValues[0]];
                expected[0] = colour.red, expected[1] = colour.green, expected[2] = colour.blue;
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                expected[0] = expected[1] = expected[2] = static_cast<unsigned char>(channelValues[0]);
                break;
            default:
                for (int c = 0; c < 3; ++c) expected[c] = static_cast<unsigned char>(channelValues[c]);
            }
        }
    }
    // png_write_image makes the interlace passes itself, so rows are built alike for either
    // setting. The pointers aim into rows, which must not be resized from here on.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> TestPicture(int width, int height, unsigned seed) {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = rgb.data() + (size_t(y) * width + x) * 3;
            // Red runs from 0 at the left edge to 255 at the right, green likewise downwards. max
            // avoids a division by zero when a side is one pixel.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            // A checkerboard of 8 x 8 squares. Only the lowest bit of seed counts: odd seeds start
            // with 200 at the top left, even ones with 40.
            p[2] = static_cast<unsigned char>(((x / 8 + y / 8 + seed) & 1) ? 200 : 40);
        }
    }
    return rgb;
}

std::vector<unsigned char> BuildJpeg(int width, int height, const std::vector<unsigned char>& rgb, int quality,
                                     bool grey) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Must be set before the create call, which may already report errors. The standard handler
    // prints a message and exits the process.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Null and 0 make jpeg_mem_dest allocate the memory itself; it outlives the compressor and is
    // freed below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that comes first; they would overwrite the
    // grey setting and the quality, so those follow.
    jpeg_set_defaults(&info);
    if (grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + size_t(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> out(buffer, buffer + size);
    free(buffer);
    return out;
}

std::vector<unsigned char> ReferenceJpegDecode(const std::vector<unsigned char>& jpeg, int& width, int& height) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Has to stand between the header read, which picks its own default, and the start of
    // decompression. A grey JPEG thus comes out as three equal channels.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    std::vector<unsigned char> rgb(size_t(width) * height * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * width * info.output_components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// ctest runs test cases side by side, each in its own process, often in one folder: the bytes go under a
// private name first and are renamed into place, so no process reads a file another is still writing.
std::vector<unsigned char> BuildPcx(int width, int height, const std::vector<unsigned char>& rgb, bool paletted) {
    const int planes = paletted ? 1 : 3;
    const int lineBytes = width + (width & 1);
    std::vector<unsigned char> out(128, 0);
    const auto word = [&](size_t offset, int value) {
        out[offset] = static_cast<unsigned char>(value & 0xff);
        out[offset + 1] = static_cast<unsigned char>(value >> 8);
    };
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // PCX stores the last column, not the width: 300 is written as 299, in bytes 2B 01.
    word(8, width - 1);
    word(10, height - 1);
    out[65] = static_cast<unsigned char>(planes);
    word(66, lineBytes);
    word(68, 1);
    std::vector<unsigned char> palette;
    // The planes of a row follow one another. At width 5 each takes 6 bytes, so the green of pixel
    // 2 is at 6 + 2 = 8.
    std::vector<unsigned char> row(size_t(lineBytes) * planes);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = &rgb[(size_t(y) * width + x) * 3];
            if (!paletted) {
                for (int channel = 0; channel < 3; ++channel) row[size_t(channel) * lineBytes + x] = pixel[channel];
                continue;
            }
            // Colours enter the palette in order of first appearance, three bytes each, so byte
            // offset 3 is colour 1.
            size_t index = 0;
            while (index < palette.size() && !std::equal(pixel, pixel + 3, palette.begin() + index)) index += 3;
            if (index == palette.size()) palette.insert(palette.end(), pixel, pixel + 3);
            row[x] = static_cast<unsigned char>(index / 3);
        }
        // runs of up to 63 equal bytes; a single byte with both top bits set is stored as a run of one
        for (size_t at = 0; at < row.size();) {
            // The count has six bits, hence the limit: 100 bytes of 07 become FF 07 E5 07, and a
            // lone C8 becomes C1 C8. A run may cross into the next plane but ends with the row.
            size_t run = 1;
            while (at + run < row.size() && run < 63 && row[at + run] == row[at]) ++run;
            if (run > 1 || (row[at] & 0xC0) == 0xC0) out.push_back(static_cast<unsigned char>(0xC0 | run));
            out.push_back(row[at]);
            at += run;
        }
    }
    if (paletted) {
        // Unused entries become black. The fixed size lets a reader find the marker byte 769 bytes
        // before the end.
        palette.resize(768, 0);
        out.push_back(0x0C);
        out.insert(out.end(), palette.begin(), palette.end());
    }
    return out;
}

// Returns false if opening, writing or renaming fails. A failed write returns before the rename,
// so an older file at path stays as it was; the inner block closes the stream before the new name
// appears.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    const std::string privatePath = path + "." + std::to_string(getpid()) + ".part";
    {
        std::ofstream out(privatePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    return std::rename(privatePath.c_str(), path.c_str()) == 0;
}

// JPEG is lossy, so the decoded colour may differ slightly from the one given.
std::vector<unsigned char> SolidJpeg(unsigned char red, unsigned char green, unsigned char blue) {
    std::vector<unsigned char> pixels;
    for (int n = 0; n < 8 * 8; ++n) pixels.insert(pixels.end(), {red, green, blue});
    return BuildJpeg(8, 8, pixels);
}
