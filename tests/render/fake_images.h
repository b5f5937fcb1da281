// Images made up from their names, so texture tests need no files: "<label>_<RRGGBB>_<w>x<h>.<ext>" is a
// solid picture; a label containing "alpha" makes the blue byte count up (y * 16 + x) instead.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/texture.h"
#include "resources/image_loaders.h"

namespace fake_images {

inline int g_decodes = 0;

inline void Decode(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height) {
    ++g_decodes;
    width = height = 0;
    unsigned color = 0x070707;
    size_t sizeAt = name.rfind('_');
    if (sizeAt == std::string::npos || std::sscanf(name.c_str() + sizeAt + 1, "%dx%d", &width, &height) != 2 ||
        width <= 0 || height <= 0)
        ThrowUserError("no image %s", name.c_str());
    size_t colorAt = name.rfind('_', sizeAt - 1);
    if (colorAt != std::string::npos) std::sscanf(name.c_str() + colorAt + 1, "%6x", &color);
    pixels.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<unsigned char>(color);
        pixels[i + 1] = static_cast<unsigned char>(color >> 8);
        pixels[i + 2] = static_cast<unsigned char>(color >> 16);
    }
    if (name.find("alpha") != std::string::npos)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[(static_cast<size_t>(y) * width + x) * 3] = static_cast<unsigned char>(y * 16 + x);
}

// Installs the made-up decoder for "png" and "jpg" while alive.
class Scope {
public:
    Scope() {
        g_decodes = 0;
        CTexture::RegisterLoader("png", &Decode);
        CTexture::RegisterLoader("jpg", &Decode);
    }
    ~Scope() {
        CTexture::RegisterLoader("png", &LoadPngImage);
        CTexture::RegisterLoader("jpg", &LoadJpegImage);
    }
};

}  // namespace fake_images
