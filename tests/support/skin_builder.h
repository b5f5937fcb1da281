// Builds small startup-window skins on disk for tests: background, button mapping, button images and the
// configuration element that names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 0x00RRGGBB pixels, top row first, as an 8-bit RGB PNG.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);

struct SkinButtonSpec {
    std::string element;  // Res640 ... KyrelWS
    uint32_t colour = 0;  // key colour in the mapping
    int left = 0, top = 0, width = 0, height = 0;
    bool painted = true;  // false: the key colour is left out of the mapping
    int imageWidth = 0;   // non-zero: the button images get this width instead of the area's
};

struct SkinSpec {
    int width = 96;
    int height = 64;
    int cornerCut = 4;  // magenta triangles of this size at the four corners
    int mappingWidth = 0;  // non-zero: the mapping gets this width instead of the background's
    std::vector<SkinButtonSpec> buttons;  // the nine buttons of the window by default
};

// The default layout: nine buttons of 10x8 pixels or more in a 96x64 skin, each with its own key colour.
SkinSpec DefaultSkinSpec();

// The default layout with every size and place multiplied by scale.
SkinSpec ScaledSkinSpec(int scale);

// The colour each button image of a skin is filled with, so pictures can be checked pixel by pixel.
uint32_t SkinImageColour(int buttonIndex, const std::string& look);  // look: Enabled, Disabled, Hover
constexpr uint32_t kSkinBackColour = 0x203040;

// Writes the skin's files into folder (created) and returns the text of a whole configuration document
// whose SimpleStartup element names them by absolute path.
std::string BuildSkin(const std::string& folder, const SkinSpec& skinLayout);
