// kyrel-inspect readers for pak archives, XML documents and PNG and JPEG images.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "inspect_readers.h"
#include "resources/file.h"
#include "resources/jpeg_decoder.h"
#include "resources/pak_archive.h"
#include "resources/png_decoder.h"
#include "resources/xml_document.h"

namespace {

// A picture or document named by a path that exists is read from there alone: the archives of the working
// folder have nothing to do with it, and their warnings would only mislead.
void UseDiskWhenThere(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) LoadNoArchives();
}

int InspectPak(const InspectRequest& request) {
    CPakArchive archive;
    if (!archive.Load(request.path)) return 1;  // the warning says why
    for (const auto& [key, entry] : archive.GetEntries()) {
        // The first column is the unpacked size, the second the size held in the archive. An entry
        // that is not compressed prints its size in both.
        std::printf("%10u %10u %-10s %s\n", entry.size, entry.IsCompressed() ? entry.storedSize : entry.size,
                    entry.IsCompressed() ? "compressed" : "stored", entry.name.c_str());
    }
    return 0;
}

int InspectXml(const InspectRequest& request) {
    UseDiskWhenThere(request.path);
    CFile file;
    if (!file.Open(request.path)) return InspectFailure("Unable to open [" + request.path + "]");
    // The parser's exception is caught here rather than left to main, because the line and column
    // have to be taken from it to build the message.
    try {
        auto document = AdvXMLParser::Parse(reinterpret_cast<const char*>(file.Data()), file.Size());
        std::fputs(AdvXMLParser::Write(*document).c_str(), stdout);
        return 0;
    } catch (const AdvXMLParser::ParsingException& error) {
        char message[128];
        std::snprintf(message, sizeof(message), "Syntax error at line(%i), column(%i)", error.GetLine(), error.GetColumn());
        return InspectFailure(message);
    }
}

// Shared end of the image readers. The size is printed in either case, and without a dump path
// nothing is written. The dump is a binary PPM: a text header with 255 as the highest sample
// value, then the pixels as they stand, so rgb must hold width * height * 3 bytes in red, green,
// blue order.
int FinishImage(const InspectRequest& request, int width, int height, const std::vector<unsigned char>& rgb) {
    std::printf("%dx%d\n", width, height);
    if (request.dumpPath.empty()) return 0;
    std::ofstream out(request.dumpPath, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A failed open or write leaves the stream in a failed state that flush keeps, so this one
    // test covers the open, the header, the pixels and the last buffered bytes.
    if (!out.flush()) return InspectFailure("Cannot write [" + request.dumpPath + "]");
    return 0;
}

int InspectPng(const InspectRequest& request) {
    UseDiskWhenThere(request.path);
    CPngDecoder decoder(false);
    int width = 0, height = 0;
    decoder.PngInfo(request.path, width, height);
    // The size has to be known before the buffer can be made, hence the info call first. The cast
    // makes the whole product size_t: 40000 x 40000 x 3 is 4,800,000,000, too large for a 32-bit
    // int.
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    decoder.PngRead(request.path, rgb.data(), rgb.size());
    return FinishImage(request, width, height, rgb);
}

int InspectJpeg(const InspectRequest& request) {
    UseDiskWhenThere(request.path);
    CJpegDecoder decoder(false);
    int width = 0, height = 0;
    decoder.JpegInfo(request.path, width, height);
    // Sized as in InspectPng, with the multiplication done in size_t.
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    decoder.JpegRead(request.path, rgb.data(), rgb.size());
    return FinishImage(request, width, height, rgb);
}

// Constructing this object adds the entries to the shared table during static initialisation. main
// compares whole extensions, so each spelling needs its own entry even where two share a function,
// as .jpg and .jpeg do.
const InspectRegistrar kReaders{
    {".pak", "pak archive: its directory", InspectPak},
    {".xml", "XML document: as the player writes it back", InspectXml},
    {".config", "XML document (kyrel.config)", InspectXml},
    {".png", "PNG image: WIDTHxHEIGHT, --dump OUT.ppm", InspectPng},
    {".jpg", "JPEG image: WIDTHxHEIGHT, --dump OUT.ppm", InspectJpeg},
    {".jpeg", "JPEG image: WIDTHxHEIGHT, --dump OUT.ppm", InspectJpeg},
};

}  // namespace
