// The plasma effect: tables built once, four table lookups per pixel per update.
#include "render/plasma.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/error.h"

// Builds a moving pattern from two tables twice the texture's width and height. The constructor
// fills the tables and needs a texture with a size. Step then slides four windows over them and
// stores the byte sums as palette indices, and Write turns the latest indices into texels. Write
// can be repeated without another Step; before the first one each index is 0.
CPlasma::CPlasma(CTexture* texture) : CTextureEffect(texture) {
    if (m_width <= 0 || m_height <= 0) ThrowUserError("Invalid Texture for Plasma");
    const int tableWidth = 2 * m_width;
    const int tableHeight = 2 * m_height;
    m_distance.resize(static_cast<size_t>(tableWidth) * tableHeight);
    m_wave.resize(m_distance.size());
    for (int i = 0; i < tableHeight; ++i) {
        for (int j = 0; j < tableWidth; ++j) {
            // Distances are measured from the middle of the table, so the entry at row m_height,
            // column m_width is 0.
            double dy = m_height - i;
            double dx = m_width - j;
            double distance = std::sqrt(dy * dy + dx * dx);
            size_t at = static_cast<size_t>(i) * tableWidth + j;
            // The cast keeps the low 8 bits, which makes repeating rings: a distance of 30 gives
            // 300, stored as 44.
            m_distance[at] = static_cast<uint8_t>(std::lround(distance * 10.0));
            // The sine is lifted to 0 to 2 and scaled, so the values stay within 0 to 160 and do
            // not wrap. Distance 0 gives 80.
            m_wave[at] = static_cast<uint8_t>(std::lround((std::sin(distance * 0.125) + 1.0) * 80.0));
        }
    }
    m_indices.assign(static_cast<size_t>(m_width) * m_height, 0);
    m_palette.SetBuiltIn();
}

void CPlasma::Step(float t) {
    const float w = static_cast<float>(m_width) / 2.0f;
    const float h = static_cast<float>(m_height) / 2.0f;
    auto at = [](float value) { return static_cast<int>(std::lround(value)); };
    // Cosine or sine plus 1 lies in 0 to 2, so each window starts between 0 and the texture's size
    // and ends inside the doubled table. At time 0 with a 64x64 texture the first window starts at
    // column 64, row 32. The different divisors let the windows drift at different speeds.
    const int x1 = at((std::cos(t / 2) + 1) * w), y1 = at((std::sin(t / 2) + 1) * h);
    const int x2 = at((std::cos(-t / 6) + 1) * w), y2 = at((std::sin(t / 6) + 1) * h);
    const int x3 = at((std::cos(t / 3) + 1) * w), y3 = at((std::sin(-t / 3) + 1) * h);
    const int x4 = at((std::cos(-t / 7) + 1) * w), y4 = at((std::sin(-t / 7) + 1) * h);
    // Locals, so that the byte stores cannot be taken to change the sizes.
    const int width = m_width;
    const int height = m_height;
    const size_t tableWidth = static_cast<size_t>(2 * width);
    const uint8_t* distance = m_distance.data();
    const uint8_t* wave = m_wave.data();
    uint8_t* indices = m_indices.data();
    for (int i = 0; i < height; ++i) {
        const uint8_t* __restrict a = distance + (y1 + i) * tableWidth + x1;
        const uint8_t* __restrict b = wave + (y2 + i) * tableWidth + x2;
        const uint8_t* __restrict c = wave + (y3 + i) * tableWidth + x3;
        const uint8_t* __restrict d = wave + (y4 + i) * tableWidth + x4;
        uint8_t* __restrict out = indices + static_cast<size_t>(i) * width;
        // Byte additions wrap: the sum is taken modulo 256.
        for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(a[x] + b[x] + c[x] + d[x]);
    }
}

void CPlasma::Write(const TexelView& view) {
    const uint32_t* palette = m_palette.Entries();
    // A view smaller than the texture is cropped, and a larger one is filled only up to the
    // texture's size.
    const int width = std::min(view.width, m_width);
    const int height = std::min(view.height, m_height);
    const bool alphaOnly = m_srcSatAlpha && view.format == TexelFormat::Argb8888;
    for (int y = 0; y < height; ++y) {
        const uint8_t* index = &m_indices[static_cast<size_t>(y) * m_width];
        if (!alphaOnly) {
            if (view.format == TexelFormat::Argb8888) {
                // The pitch counts bytes, so it is applied before the cast to words.
                uint32_t* row = reinterpret_cast<uint32_t*>(view.pixels + static_cast<ptrdiff_t>(y) * view.pitch);
                for (int x = 0; x < width; ++x) row[x] = palette[index[x]];
            } else {
                uint16_t* row = reinterpret_cast<uint16_t*>(view.pixels + static_cast<ptrdiff_t>(y) * view.pitch);
                // Only the low 16 bits of the palette entry are stored, so for a 16-bit view the
                // palette must hold texels already packed in its format.
                for (int x = 0; x < width; ++x) row[x] = static_cast<uint16_t>(palette[index[x]]);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // This path reads the existing texel and combines it with the palette colour. The
            // position uses the full texture width, so a cropped view passes the same number for
            // the same texel.
            view.Set(x, y, SaturateAlpha(view.Get(x, y), palette[index[x]], static_cast<size_t>(y) * m_width + x));
        }
    }
}
