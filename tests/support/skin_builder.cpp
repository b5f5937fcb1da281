// Builds small startup-window skins on disk for tests: background, button mapping, button images and the
// configuration element that names them.
#include "support/skin_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "resources/png_writer.h"

// Written aside and renamed into place, so that a test process reading the picture while another writes
// it (ctest runs the cases of one folder side by side) never sees half a file.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
    // The process id keeps two processes from sharing one temporary file. It lies beside the
    // target, so the rename stays on one file system and replaces the old picture in a single
    // step.
    const std::string privatePath = path + "." + std::to_string(getpid()) + ".part";
    if (!WritePng(privatePath, width, height, pixels, false)) return false;
    return std::rename(privatePath.c_str(), path.c_str()) == 0;
}

SkinSpec DefaultSkinSpec() {
    SkinSpec skinLayout;
    // Each row gives element, key colour, left, top, width and height; painted and imageWidth keep
    // their defaults.
    skinLayout.buttons = {
        {"Res640", 0x800000, 6, 6, 24, 10},     {"Res800", 0x008000, 36, 6, 24, 10},
        {"Res1024", 0x000080, 66, 6, 24, 10},   {"Depth16", 0x808000, 6, 20, 24, 10},
        {"Depth32", 0x008080, 36, 20, 24, 10},  {"FullScreen", 0x800080, 66, 20, 24, 10},
        {"Start", 0xC00000, 6, 36, 40, 14},     {"Quit", 0x00C000, 50, 36, 40, 14},
        {"KyrelWS", 0x0000C0, 36, 52, 24, 8},
    };
    return skinLayout;
}

// Key colours stay as they are. The mapping and image widths are 0 in the default layout and so
// follow the scaled sizes. With scale 2 the skin is 192 x 128 and Start moves from 6, 36 to 12, 72
// with a size of 80 x 28.
SkinSpec ScaledSkinSpec(int scale) {
    SkinSpec skinLayout = DefaultSkinSpec();
    skinLayout.width *= scale;
    skinLayout.height *= scale;
    skinLayout.cornerCut *= scale;
    for (SkinButtonSpec& button : skinLayout.buttons) {
        button.left *= scale;
        button.top *= scale;
        button.width *= scale;
        button.height *= scale;
    }
    return skinLayout;
}

uint32_t SkinImageColour(int buttonIndex, const std::string& look) {
    // Any look other than Enabled or Hover gets the Disabled colour. Adding the index tells
    // buttons apart: Hover for button 6 is 0x60A0E6.
    uint32_t base = look == "Enabled" ? 0xE0A000 : look == "Hover" ? 0x60A0E0 : 0x404080;
    return base + static_cast<uint32_t>(buttonIndex);
}

std::string BuildSkin(const std::string& folder, const SkinSpec& skinLayout) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    // Absolute paths keep the names in the configuration valid after the working folder changes.
    std::string root = fs::absolute(folder).string();
    std::vector<uint32_t> back(static_cast<size_t>(skinLayout.width) * skinLayout.height, kSkinBackColour);
    int mappingWidth = skinLayout.mappingWidth ? skinLayout.mappingWidth : skinLayout.width;
    std::vector<uint32_t> mapping(static_cast<size_t>(mappingWidth) * skinLayout.height, 0x000000);
    for (int y = 0; y < skinLayout.height; ++y) {
        for (int x = 0; x < skinLayout.width; ++x) {
            // Distances to the nearest side and to the nearest top or bottom edge, so one test
            // cuts all four corners. A cornerCut of 4 takes 4 + 3 + 2 + 1 = 10 pixels from each; 0
            // takes none.
            int dx = std::min(x, skinLayout.width - 1 - x), dy = std::min(y, skinLayout.height - 1 - y);
            if (dx + dy < skinLayout.cornerCut) back[static_cast<size_t>(y) * skinLayout.width + x] = 0xFF00FF;
        }
    }
    std::string xml = "<?xml version=\"1.0\"?>\n<Kyrel>\n<SimpleStartup>\n";
    xml += "<BackImage Name=\"" + root + "/back.png\"/>\n<ButtonMapping Name=\"" + root + "/map.png\"/>\n";
    int index = 0;
    for (const SkinButtonSpec& button : skinLayout.buttons) {
        // An unpainted button skips this loop but still gets its element and images. Columns
        // beyond a narrowed mapping are cut off: at width 50, Res800 fills columns 36 to 49. Rows
        // are not clipped, so a button must lie within the skin's height.
        for (int y = button.top; y < button.top + button.height && button.painted; ++y)
            for (int x = button.left; x < std::min(button.left + button.width, mappingWidth); ++x)
                mapping[static_cast<size_t>(y) * mappingWidth + x] = button.colour;
        char colour[16];
        // Padded to six digits, so 0x000080 is written as 000080.
        std::snprintf(colour, sizeof(colour), "%06X", button.colour);
        xml += "<" + button.element + " Color=\"" + colour + "\"";
        for (const char* look : {"Enabled", "Disabled", "Hover"}) {
            std::string name = root + "/" + button.element + "_" + look + ".png";
            int width = button.imageWidth ? button.imageWidth : button.width;
            std::vector<uint32_t> face(static_cast<size_t>(width) * button.height, SkinImageColour(index, look));
            WriteRgbPng(name, width, button.height, face);
            xml += std::string(" ") + look + "=\"" + name + "\"";
        }
        xml += "/>\n";
        // Counts unpainted buttons too, so it equals the button's position in the layout, which
        // SkinImageColour expects.
        ++index;
    }
    xml += "</SimpleStartup>\n</Kyrel>\n";
    WriteRgbPng(root + "/back.png", skinLayout.width, skinLayout.height, back);
    WriteRgbPng(root + "/map.png", mappingWidth, skinLayout.height, mapping);
    return xml;
}
