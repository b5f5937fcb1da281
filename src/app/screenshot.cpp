// --screenshot: the last frame drawn, written as PNG.
#include "app/screenshot.h"

#include <cstdio>
#include <vector>

#include "resources/png_writer.h"

// Turns a tightly packed bottom-up frame into top-down 0x00RRGGBB values for WritePng; a null
// buffer or an empty size gives false before any pixel is read.
bool WriteBottomUpBgrPng(const std::string& fileName, const uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // With a height of 480, y 0 reads source row 479 and y 479 reads row 0.
        const uint8_t* source = pixels + static_cast<size_t>(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            picture[static_cast<size_t>(y) * width + x] =
                (uint32_t{source[x * 3 + 2]} << 16) | (uint32_t{source[x * 3 + 1]} << 8) | source[x * 3 + 0];
        }
    }
    return WritePng(fileName, width, height, picture, false);
}
