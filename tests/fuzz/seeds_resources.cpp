// Seeds for the pak, XML, PNG, JPEG and PCX fuzz targets, made by the test builders.
#include <png.h>

#include <string>

#include "fuzz_seeds.h"
#include "support/image_builder.h"
#include "support/pak_builder.h"

namespace {

// Registers one generator per file format; the files are built when a generator is called, not
// when it is registered.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

const FuzzSeedRegistrar kPak("fuzz_pak", [] {
    FuzzSeeds seeds;
    seeds.push_back(PakBuilder().Add("a.txt", "hello").Build());
    seeds.push_back(PakBuilder().Add("Textures\\Sky.JPG", std::string(300, 's')).Add("raw.bin", "stored", false).Build());
    // Two names differ only in case, and the zero-length entries reach the target's guard against
    // reading content[length - 1].
    seeds.push_back(PakBuilder().Add("same", "1").Add("SAME", "2").Add("empty", "").Add("empty2", "", false).Build());
    return seeds;
});

// The third text declares a document type, the case for which the target skips its
// write-and-reparse check.
const FuzzSeedRegistrar kXml("fuzz_xml", [] {
    return FuzzSeeds{
        Bytes("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Kyrel>\n\t<VideoConfig Resolution=\"2\" PixelDepth=\"1\" "
              "FullScreen=\"0\"/>\n</Kyrel>\n"),
        Bytes("<Demo><Window Class=\"K\" Name=\"a &amp; b\" Width=\"640\"/><FileSystem><Search Path=\"m\"/></FileSystem>"
              "<!-- c --><?pi x?><t xml:space=\"preserve\"> A&#65;&#x42;&lt; </t><![CDATA[<x>]]></Demo>"),
        Bytes("<!DOCTYPE a PUBLIC \"-//x\" \"a.dtd\" [<!ELEMENT a (#PCDATA)><!ATTLIST a b CDATA #IMPLIED>"
              "<!ENTITY e \"v\"><!NOTATION n SYSTEM \"n\">%p;]><a b='1'>text</a>"),
    };
});

const FuzzSeedRegistrar kPng("fuzz_png", [] {
    FuzzSeeds seeds;
    // A width of 9 leaves the last byte of a row partly filled in any layout that packs several
    // pixels into a byte.
    for (const PngLayout& layout : AllPngLayouts()) seeds.push_back(BuildPng(9, 5, layout));
    return seeds;
});

const FuzzSeedRegistrar kPcx("fuzz_pcx", [] {
    // A row of 70 equal values exceeds the 63 that one PCX run can count, so run-length coding
    // needs more than one run.
    return FuzzSeeds{BuildPcx(9, 5, TestPicture(9, 5), false), BuildPcx(70, 3, std::vector<unsigned char>(70 * 3 * 3, 7), true)};
});

const FuzzSeedRegistrar kJpeg("fuzz_jpeg", [] {
    // 16 by 8 fits whole 8-pixel blocks, while 9 by 9 and 33 by 17 spill one pixel into a further
    // block.
    return FuzzSeeds{BuildJpeg(16, 8, TestPicture(16, 8), 75), BuildJpeg(9, 9, TestPicture(9, 9), 30, true),
                     BuildJpeg(33, 17, TestPicture(33, 17), 95)};
});

}  // namespace
