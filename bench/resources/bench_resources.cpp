// Pak reading against zlib alone, image loading against libpng and libjpeg-turbo alone, and XML parse time
// against the attribute count.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include "bench_report.h"
#include "resources/file.h"
#include "resources/image_loaders.h"
#include "resources/pak_format.h"
#include "resources/xml_document.h"
#include "support/image_builder.h"
#include "support/pak_builder.h"

namespace {

volatile unsigned g_sink = 0;

void Touch(const unsigned char* data, size_t size) {
    if (size) g_sink = g_sink + data[0] + data[size - 1];
}

// Every entry of the archive inflated with zlib straight from the bytes, each into its own new buffer; the
// bytes inflated.
size_t InflateAlone(const std::vector<unsigned char>& pak, const std::vector<PakDirectoryEntry>& entries) {
    size_t total = 0;
    for (const PakDirectoryEntry& entry : entries) {
        std::unique_ptr<unsigned char[]> out(new unsigned char[entry.size]);
        uLongf length = entry.size;
        if (uncompress(out.get(), &length, pak.data() + entry.offset, entry.storedSize) == Z_OK) total += length;
        Touch(out.get(), length);
    }
    return total;
}

// The bytes read.
size_t ReadThroughFileSystem(const std::vector<PakDirectoryEntry>& entries) {
    ResetFileSystem();
    size_t total = 0;
    for (const PakDirectoryEntry& entry : entries) {
        CFile file;
        if (file.Open(entry.name) && file.Data()) total += file.Size();
        Touch(file.Data(), file.Size());
    }
    return total;
}

struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    std::memcpy(out, reader->bytes->data() + reader->position, length);
    reader->position += length;
}

// libpng on bytes already in memory, with the same conversions to 8-bit blue-green-red.
void PngAlone(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels.resize(size_t(width) * height * 3);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) png_read_row(png, pixels.data() + size_t(row) * width * 3, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void JpegAlone(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    pixels.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// One element holding `count` attributes, as a hostile or generated document might; every attribute has the
// same length, so that twice the count is exactly twice the text.
std::string ElementWithAttributes(int count) {
    std::string text = "<a";
    char attribute[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(attribute, sizeof(attribute), " n%07d=\"%07d\"", i, i);
        text += attribute;
    }
    return text + "/>";
}

// The attributes read.
size_t ParseXml(const std::string& text) {
    auto document = AdvXMLParser::Parse(text.data(), text.size());
    size_t attributes = document->GetRoot().GetAttributes().size();
    g_sink = g_sink + unsigned(attributes);
    return attributes;
}

}  // namespace

int main() {
    std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/kyrel-bench-resources-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    std::filesystem::current_path(folder);
    bool ok = true;

    {
        // about 50 MB of archive: 100 entries of 1 MB that deflate to about half each
        PakBuilder builder;
        for (int i = 0; i < 100; ++i) builder.Add("media/file" + std::to_string(i) + ".bin", MediaLikeBytes(1 << 20, i));
        std::vector<unsigned char> pak = builder.Build();
        WriteBytes("data.pak", pak);
        std::vector<PakDirectoryEntry> entries;
        std::string error;
        ReadPakDirectory(pak.data(), pak.size(), entries, error);
        std::printf("# pak: %.1f MB holding %.1f MB\n", pak.size() / 1e6, entries.size() * double(1 << 20) / 1e6);
        const size_t held = entries.size() * (size_t{1} << 20);
        size_t read = 0, inflated = 0;
        bench::PairTiming timing = bench::TimeSideBySide([&] { read = ReadThroughFileSystem(entries); },
                                                         [&] { inflated = InflateAlone(pak, entries); }, 5);
        bench::Expect(entries.size() == 100 && read == held && inflated == held,
                      "of %zu bytes held, %zu were read through the file system and %zu inflated", held, read, inflated);
        ok &= bench::ReportSpeed("pak_read_speed_vs_zlib", timing, 0.9);
        ResetFileSystem();
        std::filesystem::remove("data.pak");
    }

    {
        std::vector<std::string> names;
        std::vector<std::vector<unsigned char>> files;
        auto add = [&](const std::string& name, std::vector<unsigned char> bytes) {
            WriteBytes(name, bytes);
            names.push_back(name);
            files.push_back(std::move(bytes));
        };
        add("photo1.jpg", BuildJpeg(1024, 768, TestPicture(1024, 768, 1), 90));
        add("photo2.jpg", BuildJpeg(800, 600, TestPicture(800, 600, 2), 75));
        add("rgb.png", BuildPng(512, 512, {PNG_COLOR_TYPE_RGB, 8}));
        add("rgba.png", BuildPng(512, 512, {PNG_COLOR_TYPE_RGB_ALPHA, 8}));
        add("palette.png", BuildPng(512, 512, {PNG_COLOR_TYPE_PALETTE, 8}));
        add("grey.png", BuildPng(512, 512, {PNG_COLOR_TYPE_GRAY, 8}));
        std::vector<unsigned char> pixels;
        // The pixel bytes each side decoded: three a pixel of every picture.
        const size_t jpegPixels = size_t(1024) * 768 * 3 + size_t(800) * 600 * 3, pngPixels = size_t(512) * 512 * 3 * 4;
        size_t loaded = 0, alone = 0;
        auto throughLoaders = [&](const char* extension) {
            loaded = 0;
            for (const std::string& name : names) {
                if (!name.ends_with(extension)) continue;
                int width = 0, height = 0;
                FindImageLoader(name)(name, pixels, width, height);
                if (pixels.size() == size_t(width) * height * 3) loaded += pixels.size();
                Touch(pixels.data(), pixels.size());
            }
        };
        auto librariesAlone = [&](const char* extension) {
            alone = 0;
            for (size_t i = 0; i < files.size(); ++i) {
                if (!names[i].ends_with(extension)) continue;
                if (names[i].ends_with(".png")) PngAlone(files[i], pixels);
                else JpegAlone(files[i], pixels);
                alone += pixels.size();
                Touch(pixels.data(), pixels.size());
            }
        };
        auto expectDecoded = [&](const char* extension, size_t expected) {
            bench::Expect(loaded == expected && alone == expected,
                          "%s: the loaders decoded %zu pixel bytes, the libraries %zu, of %zu", extension, loaded, alone,
                          expected);
        };
        bench::PairTiming png = bench::TimeSideBySide([&] { throughLoaders(".png"); }, [&] { librariesAlone(".png"); });
        expectDecoded(".png", pngPixels);
        bench::PairTiming jpeg = bench::TimeSideBySide([&] { throughLoaders(".jpg"); }, [&] { librariesAlone(".jpg"); });
        expectDecoded(".jpg", jpegPixels);
        bench::ReportInfo("png_decode_speed_vs_libpng", png.Speed(), png);
        bench::ReportInfo("jpeg_decode_speed_vs_libjpeg", jpeg.Speed(), jpeg);
        const bench::PairTiming both{png.subject + jpeg.subject, png.reference + jpeg.reference};
        ok &= bench::ReportSpeed("image_decode_speed_vs_libraries", both, 0.95);
    }

    {
        // Twice the attributes must cost about twice the time, not four times. The documents are small enough for
        // the allocator and the caches to treat both alike, so the figure is about the parser; a check that grows
        // with the square of the count shows at any size. Many short rounds let the best of each escape the noise.
        const std::string single = ElementWithAttributes(1000);
        const std::string twice = ElementWithAttributes(2000);
        auto parseRepeatedly = [](const std::string& text, size_t attributes) {
            for (int i = 0; i < 10; ++i) {
                size_t read = ParseXml(text);
                bench::Expect(read == attributes, "an element of %zu attributes parsed with %zu", attributes, read);
            }
        };
        bench::PairTiming timing =
            bench::TimeSideBySide([&] { parseRepeatedly(twice, 2000); }, [&] { parseRepeatedly(single, 1000); }, 61);
        ok &= bench::Report("xml_parse_time_2x_attributes", timing, 2.2);
    }

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
