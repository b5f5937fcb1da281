// Texture pixel conversions done on the processor before upload.
#include "render/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// 4x4 ordered-dither thresholds, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Reduces an 8-bit channel to `bits` bits, with the dither threshold of (x, y) when asked.
inline uint32_t Reduce(uint32_t value, int bits, int x, int y, bool dither) {
    // The largest value of the target width: 31 for 5 bits, 63 for 6, 15 for 4.
    int levels = (1 << bits) - 1;
    // Adding 127 before the division rounds to the nearest level: 128 at 5 bits gives (3968 + 127)
    // / 255 = 16.
    if (!dither) return static_cast<uint32_t>((value * levels + 127) / 255);
    // Scale to the target range, then add a threshold in (0, 1) before truncating.
    float scaled = static_cast<float>(value) * static_cast<float>(levels) / 255.0f;
    // The thresholds run from 0.5 / 16 = 0.03125 to 15.5 / 16 = 0.96875. The value 128 at 5 bits
    // scales to 15.56, so it becomes 15 or 16 depending on the pixel's place in the 4x4 pattern. 0
    // and 255 come out as 0 and 31 everywhere, since no threshold reaches 1.
    float threshold = (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f;
    int result = static_cast<int>(scaled + threshold);
    return static_cast<uint32_t>(std::min(result, levels));
}
}  // namespace

std::vector<uint32_t> ToArgb(const uint8_t* pixels, int width, int height, bool alpha) {
    // Widening to size_t before the multiplication keeps the product from overflowing an int on
    // large pictures.
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    size_t stride = alpha ? 4 : 3;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = pixels + i * stride;
        uint32_t a = alpha ? p[3] : 0xFF;
        out[i] = a << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    return out;
}

std::vector<uint32_t> CopyTopLeft(const std::vector<uint32_t>& source, int width, int height, int newWidth, int newHeight) {
    std::vector<uint32_t> out(static_cast<size_t>(newWidth) * newHeight, 0);
    // Only the area both sizes share is copied. From 3x2 to 4x4 that is 2 rows of 3 pixels; the
    // rest keeps the zeros of the fill.
    int rows = std::min(height, newHeight), columns = std::min(width, newWidth);
    for (int y = 0; y < rows; ++y)
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(y) * width, columns,
                    out.begin() + static_cast<std::ptrdiff_t>(y) * newWidth);
    return out;
}

namespace {
// One source sample's share in a destination sample. The index is already clamped to the source,
// so readers need no bounds check.
struct Tap {
    int index;
    float weight;
};

// Tent weights mapping `size` source samples onto `newSize`; wider than one source pixel when shrinking.
std::vector<std::vector<Tap>> TentTaps(int size, int newSize) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(newSize));
    float scale = static_cast<float>(size) / static_cast<float>(newSize);
    // The radius never drops below one source pixel, so enlarging interpolates between neighbours.
    // When shrinking it grows with the scale, so the source pixels in between still count.
    float radius = std::max(scale, 1.0f);
    for (int i = 0; i < newSize; ++i) {
        // Pixel centres are lined up, not corners. Enlarging 2 samples to 4 puts destination 0 at
        // 0.5 * 0.5 - 0.5 = -0.25 in source coordinates.
        float center = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        int first = static_cast<int>(std::floor(center - radius));
        int last = static_cast<int>(std::ceil(center + radius));
        float total = 0.0f;
        for (int s = first; s <= last; ++s) {
            float weight = 1.0f - std::fabs(static_cast<float>(s) - center) / radius;
            if (weight <= 0.0f) continue;
            // Samples beyond the edge count as the edge pixel, so one index can appear twice in a
            // list. Shrinking 4 samples to 2, destination 0 has its centre at 0.5 and takes
            // samples -1, 0, 1 and 2 with weights 0.25, 0.75, 0.75 and 0.25; the first two both
            // land on index 0.
            int clamped = std::clamp(s, 0, size - 1);
            taps[static_cast<size_t>(i)].push_back({clamped, weight});
            total += weight;
        }
        // Makes the weights add up to 1, so a flat area keeps its value. In the 4 to 2 case the
        // total is 2, and index 0 ends with 0.5, index 1 with 0.375 and index 2 with 0.125.
        for (Tap& tap : taps[static_cast<size_t>(i)]) tap.weight /= total;
    }
    return taps;
}
}  // namespace

std::vector<uint32_t> ResampleTriangle(const std::vector<uint32_t>& source, int width, int height, int newWidth,
                                       int newHeight) {
    // An unchanged size returns a plain copy and skips both passes.
    if (width == newWidth && height == newHeight) return source;
    auto columnTaps = TentTaps(width, newWidth);
    auto rowTaps = TentTaps(height, newHeight);
    // Horizontal pass into floats, then vertical.
    std::vector<float> middle(static_cast<size_t>(newWidth) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < newWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : columnTaps[static_cast<size_t>(x)]) {
                uint32_t p = source[static_cast<size_t>(y) * width + tap.index];
                // Channel c sits at bits c * 8 of the word, so the order is blue, green, red,
                // alpha. The float buffer keeps this order, and the second pass relies on it when
                // packing.
                for (int c = 0; c < 4; ++c) sum[c] += static_cast<float>((p >> (c * 8)) & 0xFF) * tap.weight;
            }
            std::copy_n(sum, 4, middle.begin() + (static_cast<std::ptrdiff_t>(y) * newWidth + x) * 4);
        }
    std::vector<uint32_t> out(static_cast<size_t>(newWidth) * newHeight);
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            // The row taps index source rows. The middle buffer has the new width but still the
            // old height, so the row stride here is newWidth.
            for (const Tap& tap : rowTaps[static_cast<size_t>(y)])
                for (int c = 0; c < 4; ++c)
                    sum[c] += middle[(static_cast<size_t>(tap.index) * newWidth + x) * 4 + c] * tap.weight;
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= static_cast<uint32_t>(std::clamp(static_cast<int>(sum[c] + 0.5f), 0, 255)) << (c * 8);
            out[static_cast<size_t>(y) * newWidth + x] = p;
        }
    return out;
}

std::vector<uint16_t> ToR5G6B5(const std::vector<uint32_t>& source, int width, int height, bool dither) {
    std::vector<uint16_t> out(source.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = source[static_cast<size_t>(y) * width + x];
            uint32_t r = Reduce((p >> 16) & 0xFF, 5, x, y, dither);
            // Green gets the sixth bit. All three channels use the same threshold at a given
            // pixel.
            uint32_t g = Reduce((p >> 8) & 0xFF, 6, x, y, dither);
            uint32_t b = Reduce(p & 0xFF, 5, x, y, dither);
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    return out;
}

std::vector<uint16_t> ToX1R5G5B5(const std::vector<uint32_t>& source, int width, int height, bool dither) {
    std::vector<uint16_t> out(source.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = source[static_cast<size_t>(y) * width + x];
            uint32_t r = Reduce((p >> 16) & 0xFF, 5, x, y, dither);
            uint32_t g = Reduce((p >> 8) & 0xFF, 5, x, y, dither);
            uint32_t b = Reduce(p & 0xFF, 5, x, y, dither);
            // The unused top bit is set in each pixel, so a reader that takes it as alpha sees an
            // opaque pixel.
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(0x8000 | r << 10 | g << 5 | b);
        }
    return out;
}

std::vector<uint16_t> ToA4R4G4B4(const std::vector<uint32_t>& source, int width, int height, bool dither) {
    std::vector<uint16_t> out(source.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = source[static_cast<size_t>(y) * width + x];
            // Alpha is rounded without dithering, so an even transparency stays even instead of
            // taking on the 4x4 pattern. 0x80 becomes (1920 + 127) / 255 = 8 at every position.
            uint32_t a = Reduce(p >> 24, 4, x, y, false);
            uint32_t r = Reduce((p >> 16) & 0xFF, 4, x, y, dither);
            uint32_t g = Reduce((p >> 8) & 0xFF, 4, x, y, dither);
            uint32_t b = Reduce(p & 0xFF, 4, x, y, dither);
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(a << 12 | r << 8 | g << 4 | b);
        }
    return out;
}

uint32_t ExpandR5G6B5(uint16_t pixel) {
    uint32_t r = (pixel >> 11) & 31, g = (pixel >> 5) & 63, b = pixel & 31;
    // The top bits of each channel are repeated in its low bits, so full scale stays full: 31
    // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t ExpandA4R4G4B4(uint16_t pixel) {
    uint32_t a = (pixel >> 12) & 15, r = (pixel >> 8) & 15, g = (pixel >> 4) & 15, b = pixel & 15;
    // Multiplying by 17 repeats the four bits: 8 gives 136, which is 0x88, and 15 gives 255.
    return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

namespace {
uint16_t Pack565(int r, int g, int b) {
    // Low bits are cut off, not rounded. The clamp comes before the shifts so that no channel
    // reaches its neighbour's bits.
    return static_cast<uint16_t>((std::clamp(r, 0, 255) >> 3) << 11 | (std::clamp(g, 0, 255) >> 2) << 5 |
                                 (std::clamp(b, 0, 255) >> 3));
}
}  // namespace

std::vector<uint8_t> EncodeDxt1(const std::vector<uint32_t>& source, int width, int height) {
    // Rounded up, so a partial block at the right or bottom edge gets its own 8 bytes: a width of
    // 5 makes 2 blocks.
    int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    std::vector<uint8_t> out(static_cast<size_t>(blocksX) * blocksY * 8);
    size_t o = 0;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx) {
            int texel[16][3];
            for (int i = 0; i < 16; ++i) {
                // Coordinates past the edge repeat the last column or row. At width 5 the second
                // block reads column 4 four times.
                int x = std::min(bx * 4 + (i & 3), width - 1), y = std::min(by * 4 + (i >> 2), height - 1);
                uint32_t p = source[static_cast<size_t>(y) * width + x];
                texel[i][0] = (p >> 16) & 0xFF;
                texel[i][1] = (p >> 8) & 0xFF;
                texel[i][2] = p & 0xFF;
            }
            // End points: the texels with the smallest and largest luminance.
            int lo = 0, hi = 0, loL = 1 << 30, hiL = -1;
            for (int i = 0; i < 16; ++i) {
                // A rough luminance with weights 3, 6 and 1, from 0 to 2550. Only the order
                // matters, and the start values of loL and hiL lie outside this range, so the
                // first texel sets both.
                int l = texel[i][0] * 3 + texel[i][1] * 6 + texel[i][2];
                if (l < loL) loL = l, lo = i;
                if (l > hiL) hiL = l, hi = i;
            }
            uint16_t c0 = Pack565(texel[hi][0], texel[hi][1], texel[hi][2]);
            uint16_t c1 = Pack565(texel[lo][0], texel[lo][1], texel[lo][2]);
            // The order of the two colours chooses the block's mode: DXT1 reads four colours when
            // the first word is larger, else three plus transparent black. Luminance order can
            // differ from the order of the packed words, hence the swap.
            if (c0 < c1) std::swap(c0, c1);
            // The end points are expanded again so that texels are compared with the colours a
            // decoder will see, after the loss to 5-6-5.
            uint32_t e0 = ExpandR5G6B5(c0), e1 = ExpandR5G6B5(c1);
            int palette[4][3];
            for (int c = 0; c < 3; ++c) {
                int a = (e0 >> (16 - c * 8)) & 0xFF, b = (e1 >> (16 - c * 8)) & 0xFF;
                palette[0][c] = a;
                palette[1][c] = b;
                // With end points 255 and 0 the two colours between them are 170 and 85. Equal end
                // points fall into the three-colour mode, where entry 2 is their average.
                palette[2][c] = c0 > c1 ? (2 * a + b) / 3 : (a + b) / 2;
                palette[3][c] = c0 > c1 ? (a + 2 * b) / 3 : 0;
            }
            uint32_t indices = 0;
            for (int i = 0; i < 16; ++i) {
                int best = 0, bestDistance = 1 << 30;
                // When both end points are equal, entry 3 would decode as transparent, so it is
                // not offered and the block stays opaque.
                for (int k = 0; k < (c0 > c1 ? 4 : 3); ++k) {
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += (texel[i][c] - palette[k][c]) * (texel[i][c] - palette[k][c]);
                    if (d < bestDistance) bestDistance = d, best = k;
                }
                // Two bits per texel, row by row, with the top-left texel in the lowest bits.
                indices |= static_cast<uint32_t>(best) << (i * 2);
            }
            out[o++] = static_cast<uint8_t>(c0 & 0xFF);
            out[o++] = static_cast<uint8_t>(c0 >> 8);
            out[o++] = static_cast<uint8_t>(c1 & 0xFF);
            out[o++] = static_cast<uint8_t>(c1 >> 8);
            for (int k = 0; k < 4; ++k) out[o++] = static_cast<uint8_t>(indices >> (k * 8));
        }
    return out;
}

void DitherBgrTo16(uint8_t* pixels, int width, int height, const uint32_t masks[3], bool redFirst) {
    // The pixels are copied out before any are written back, so the in-place output cannot
    // overwrite input still to be read.
    std::vector<uint32_t> argb = ToArgb(pixels, width, height, false);
    if (!redFirst)
        for (uint32_t& p : argb) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    std::vector<uint16_t> packed =
        masks[1] == 0x07E0 ? ToR5G6B5(argb, width, height, true) : ToX1R5G5B5(argb, width, height, true);
    for (size_t i = 0; i < packed.size(); ++i) {
        // Low byte first, whatever the processor's own order. The result fills two thirds of the
        // three-byte pixels' space; the bytes after it are left as they were.
        pixels[i * 2] = static_cast<uint8_t>(packed[i]);
        pixels[i * 2 + 1] = static_cast<uint8_t>(packed[i] >> 8);
    }
}

void SwapRedBlue(uint8_t* pixels, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
}

void RgbaToR5G6B5(const uint8_t* rgba, size_t pixelCount, uint16_t* out) {
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = rgba + 4 * i;
        // Cutting off the low bits undoes ExpandR5G6B5: 16 expands to 132, and 132 >> 3 is 16
        // again.
        out[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    }
}

void R5G6B5ToRgba(const uint16_t* pixels, size_t pixelCount, uint8_t* rgba) {
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint32_t argb = ExpandR5G6B5(pixels[i]);
        rgba[4 * i] = static_cast<uint8_t>(argb >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(argb >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(argb);
        rgba[4 * i + 3] = 0xFF;
    }
}

void A4R4G4B4ToR4G4B4A4(uint16_t* pixels, size_t pixelCount) {
    // Rotates the word left by one channel: 0xF123 becomes 0x123F. The cast drops the alpha bits
    // that moved above bit 15.
    for (size_t i = 0; i < pixelCount; ++i) pixels[i] = static_cast<uint16_t>(pixels[i] << 4 | pixels[i] >> 12);
}

void R4G4B4A4ToA4R4G4B4(uint16_t* pixels, size_t pixelCount) {
    // The opposite rotation, so the two functions undo each other: 0x123F becomes 0xF123.
    for (size_t i = 0; i < pixelCount; ++i) pixels[i] = static_cast<uint16_t>(pixels[i] >> 4 | pixels[i] << 12);
}
