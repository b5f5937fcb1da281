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

// Every entry of the archive inflated with zlib straight from the bytes, each into its own new buffer.
void InflateAlone(const std::vector<unsigned char>& pak, const std::vector<PakDirectoryEntry>& entries) {
    for (const PakDirectoryEntry& entry : entries) {
        std::unique_ptr<unsigned char[]> out(new unsigned char[entry.size]);
        uLongf length = entry.size;
        uncompress(out.get(), &length, pak.data() + entry.offset, entry.storedSize);
        Touch(out.get(), length);
    }
}

void ReadThroughFileSystem(const std::vector<PakDirectoryEntry>& entries) {
    ResetFileSystem();
    for (const PakDirectoryEntry& entry : entries) {
        CFile file;
        file.Open(entry.name);
        Touch(file.Data(), file.Size());
    }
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

void ParseXml(const std::string& text) {
    auto document = AdvXMLParser::Parse(text.data(), text.size());
    g_sink = g_sink + unsigned(document->GetRoot().GetAttributes().size());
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
        bench::PairTiming timing =
            bench::TimeSideBySide([&] { ReadThroughFileSystem(entries); }, [&] { InflateAlone(pak, entries); }, 5);
        ok &= bench::Report("pak_read_speed_vs_zlib", timing.reference / timing.subject, 0.9, false);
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
        auto throughLoaders = [&](const char* extension) {
            for (const std::string& name : names) {
                if (!name.ends_with(extension)) continue;
                int width, height;
                FindImageLoader(name)(name, pixels, width, height);
                Touch(pixels.data(), pixels.size());
            }
        };
        auto librariesAlone = [&](const char* extension) {
            for (size_t i = 0; i < files.size(); ++i) {
                if (!names[i].ends_with(extension)) continue;
                if (names[i].ends_with(".png")) PngAlone(files[i], pixels);
                else JpegAlone(files[i], pixels);
                Touch(pixels.data(), pixels.size());
            }
        };
        bench::PairTiming png = bench::TimeSideBySide([&] { throughLoaders(".png"); }, [&] { librariesAlone(".png"); });
        bench::PairTiming jpeg = bench::TimeSideBySide([&] { throughLoaders(".jpg"); }, [&] { librariesAlone(".jpg"); });
        bench::ReportInfo("png_decode_speed_vs_libpng", png.reference / png.subject);
        bench::ReportInfo("jpeg_decode_speed_vs_libjpeg", jpeg.reference / jpeg.subject);
        double ratio = (png.reference + jpeg.reference) / (png.subject + jpeg.subject);
        ok &= bench::Report("image_decode_speed_vs_libraries", ratio, 0.95, false);
    }

    {
        // Twice the attributes must cost about twice the time, not four times. The documents are small enough for
        // the allocator and the caches to treat both alike, so the figure is about the parser; a check that grows
        // with the square of the count shows at any size. Many short rounds let the best of each escape the noise.
        const std::string single = ElementWithAttributes(1000);
        const std::string twice = ElementWithAttributes(2000);
        auto parseRepeatedly = [](const std::string& text) {
            for (int i = 0; i < 10; ++i) ParseXml(text);
        };
        bench::PairTiming timing =
            bench::TimeSideBySide([&] { parseRepeatedly(twice); }, [&] { parseRepeatedly(single); }, 61);
        ok &= bench::Report("xml_parse_time_2x_attributes", timing.Ratio(), 2.2);
    }

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
