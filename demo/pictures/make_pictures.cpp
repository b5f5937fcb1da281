// Paints every picture of the bundled show (PNG and JPEG) into a folder, the same bytes on every run.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixel_font.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A picture in memory: rows from the top down with no padding between them, channels interleaved.
// Both writers compute their row addresses from this layout.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;  // 1 grey, 3 red-green-blue
    std::vector<uint8_t> pixels;

    // The size is multiplied as size_t to keep large pictures from overflowing int. The zero fill
    // matters to callers: masks start unlit, and pixels that are not painted stay black.
    Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c, 0) {}
    // There is no range check, so the caller has to keep x and y inside the picture. On a grey
    // image the pointer addresses the single value of the pixel.
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
};

struct Colour {
    double r, g, b;
};

// Clamping t lets callers pass ratios that run past the ends: the sky colour in MakeHills uses v /
// 0.55, which exceeds 1 in the lower part and simply stays at the second colour.
Colour Mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds to the nearest step and clamps, so 0.5 gives 127.5 and then 128, and a sum slightly above
// 1 stays at 255 instead of wrapping round to a dark value.
uint8_t Byte(double value) { return uint8_t(std::clamp(std::lround(value * 255.0), 0L, 255L)); }

// Writes three bytes, so the image must have three channels; grey images are written through At
// instead.
void Put(Image& image, int x, int y, Colour c) {
    uint8_t* p = image.At(x, y);
    p[0] = Byte(c.r);
    p[1] = Byte(c.g);
    p[2] = Byte(c.b);
}

// Hue 0..1 to a saturated colour.
Colour Hue(double h) {
    // Keeps the fraction only, so hues wrap in both directions: 1.25 becomes 0.25 and -0.1 becomes
    // 0.9.
    h = h - std::floor(h);
    // Each channel is a clamped tent over the six sextants of the circle. For h = 1/3, h * 6 is 2:
    // red is |2 - 3| - 1 = 0, green is 2 - 0 clamped to 1, blue is 2 - 2 = 0, so the result is
    // pure green.
    double r = std::clamp(std::fabs(h * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    double g = std::clamp(2.0 - std::fabs(h * 6.0 - 2.0), 0.0, 1.0);
    double b = std::clamp(2.0 - std::fabs(h * 6.0 - 4.0), 0.0, 1.0);
    return {r, g, b};
}

// A fixed pseudo-random sequence, so that the pictures never change between builds.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : m_state(seed) {}
    double Next() {
        // The unsigned arithmetic wraps modulo 2^32 by definition, which makes the sequence the
        // same on every platform.
        m_state = m_state * 1664525u + 1013904223u;
        // The low eight bits are dropped, as they are the least random in a generator of this
        // kind. What is left is divided by 2^24, so the result lies in 0..1 with 1 excluded, and
        // Next() * size truncates to a valid index.
        return double(m_state >> 8) / double(1u << 24);
    }

private:
    uint32_t m_state;
};

void WritePng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callbacks given, libpng reports a failure by jumping back to this point. The
    // jump target must be set before the first call that writes; the branch frees the structures,
    // closes the file and turns the failure into an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    // Eight bits a channel, matching the bytes in Image. The colour type has to agree with the
    // channel count, because libpng derives from it how many bytes it reads from a row.
    png_set_IHDR(png, info, image.width, image.height, 8, image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels.data() + size_t(y) * image.width * image.channels);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = image.channels;
    cinfo.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are chosen from in_color_space, so the input description comes before this
    // call, and the quality after it, or the defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast is there because JSAMPROW is not const; the compressor just reads the row.
        JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) + size_t(cinfo.next_scanline) * image.width * image.channels;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// Text painted as a mask (1 grey channel), each font pixel a scale x scale block, centred.
Image TextMask(const std::string& text, int width, int height, int scale) {
    Image mask(width, height, 1);
    // A character takes its glyph width plus one column of gap, and the gap after the last one is
    // taken off again so that the visible letters are centred.
    int textWidth = int(text.size()) * (kGlyphWidth + 1) * scale - scale;
    int left = (width - textWidth) / 2;
    int top = (height - kGlyphHeight * scale) / 2;
    for (size_t n = 0; n < text.size(); ++n) {
        const PixelGlyph* glyph = FindGlyph(text[n]);
        // Every character needs a glyph, including the space in texts such as "THE END"; a missing
        // one stops the whole run and is named in the message.
        if (!glyph) throw std::runtime_error(std::string("no glyph for ") + text[n]);
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (glyph->rows[row][column] != '#') continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        int x = left + (int(n) * (kGlyphWidth + 1) + column) * scale + dx;
                        int y = top + row * scale + dy;
                        // Text wider or taller than the picture gets a negative left or top and is
                        // cut at the borders here, since At does not check.
                        if (x >= 0 && x < width && y >= 0 && y < height) *mask.At(x, y) = 255;
                    }
                }
            }
        }
    }
    return mask;
}

// Box blur of a grey mask, for soft edges and glows.
Image Blur(const Image& mask, int radius) {
    Image out(mask.width, mask.height, 1);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            int sum = 0, count = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= mask.width || sy >= mask.height) {
                        // Samples outside the picture count as unlit, so the divisor is the full
                        // (2 * radius + 1)^2 everywhere and a glow fades towards the border. With
                        // radius 4, a pixel on the straight edge of a large lit area has 45 of 81
                        // samples lit and becomes 45 * 255 / 81 = 141.
                        ++count;
                        continue;
                    }
                    sum += mask.pixels[size_t(sy) * mask.width + sx];
                    ++count;
                }
            }
            *out.At(x, y) = uint8_t(sum / count);
        }
    }
    return out;
}

// A title: colour picture (gradient letters over a glow) and its alpha map.
void MakeTitle(const std::string& folder, const std::string& name, const std::string& text, int width, int height,
               int scale, Colour top, Colour bottom) {
    Image mask = TextMask(text, width, height, scale);
    // The glow widens with the letters: scale 16 gives radius 8, while scale 4 gives the minimum
    // of 2.
    Image glow = Blur(mask, std::max(2, scale / 2));
    Image colour(width, height, 3);
    Image alpha(width, height, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double m = *mask.At(x, y) / 255.0;
            // In the alpha map the glow is amplified by 1.6 and then held to 0.7, so it stays
            // weaker than the letters, which are fully opaque. A glow of 0.5 gives 0.8 * 0.7 =
            // 0.56.
            double g = *glow.At(x, y) / 255.0;
            Colour letter = Mix(top, bottom, double(y) / height);
            Colour halo = Mix({0.1, 0.2, 0.6}, {0.6, 0.2, 0.8}, double(x) / width);
            // The halo colour is painted at full strength even far from the letters; the alpha map
            // alone decides how much of it shows.
            Put(colour, x, y, Mix(halo, letter, m));
            *alpha.At(x, y) = Byte(std::max(m, std::min(1.0, g * 1.6) * 0.7));
        }
    }
    WritePng(folder + "/" + name + ".png", colour);
    WritePng(folder + "/" + name + "_alpha.png", alpha);
}


// Night sky over hills: the backdrop of the first part.
void MakeSky(const std::string& folder) {
    const int size = 512;
    Image sky(size, size, 3);
    for (int y = 0; y < size; ++y) {
        double t = double(y) / size;
        // Two gradients that share their middle colour at t = 0.6, so no seam shows. The second
        // begins at row 308, the first with y / 512 at or above 0.6.
        Colour c = t < 0.6 ? Mix({0.01, 0.02, 0.12}, {0.25, 0.1, 0.4}, t / 0.6)
                           : Mix({0.25, 0.1, 0.4}, {0.95, 0.45, 0.2}, (t - 0.6) / 0.4);
        for (int x = 0; x < size; ++x) Put(sky, x, y, c);
    }
    Sequence random(7);
    // Every star draws three numbers in the order x, y, brightness, so an extra draw anywhere
    // would move all the stars after it. The factor 0.6 keeps them at row 307 or above, clear of
    // the hills.
    for (int n = 0; n < 300; ++n) {
        int x = int(random.Next() * size);
        int y = int(random.Next() * size * 0.6);
        double b = 0.4 + 0.6 * random.Next();
        Put(sky, x, y, {b, b, std::min(1.0, b + 0.2)});
    }
    for (int x = 0; x < size; ++x) {
        double u = double(x) / size;
        // The ridge stays between 0.70 and 0.86 of the height. The sines make 2 and 7 whole turns
        // across the width, so the left and right borders of the hills meet when the picture is
        // repeated.
        double ridge = 0.78 + 0.05 * std::sin(u * 2 * kPi * 2 + 1.0) + 0.03 * std::sin(u * 2 * kPi * 7 + 0.3);
        for (int y = int(ridge * size); y < size; ++y) Put(sky, x, y, Mix({0.05, 0.02, 0.1}, {0.0, 0.0, 0.02}, double(y) / size));
    }
    WritePng(folder + "/sky.png", sky);
}

// A warm, soft disc with its radial alpha map.
void MakeBlob(const std::string& folder) {
    const int size = 128;
    Image colour(size, size, 3);
    Image alpha(size, size, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Pixel centres are mapped to -1..1, so the disc is symmetric: x = 0 gives -0.992 and
            // x = 127 gives 0.992.
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            double a = std::clamp(1.0 - r, 0.0, 1.0);
            // Smooths the linear falloff so that it starts and ends with no slope: 0.25 becomes
            // 0.156, 0.5 stays 0.5. Without it the disc would show a peak in the middle and a
            // visible rim.
            a = a * a * (3 - 2 * a);
            // Dark where transparent, so that the disc also works added to the picture (AlphaType 1).
            Put(colour, x, y, Mix({0, 0, 0}, Mix({1.0, 0.95, 0.6}, {1.0, 0.3, 0.05}, r), std::sqrt(a)));
            *alpha.At(x, y) = Byte(a);
        }
    }
    WritePng(folder + "/blob.png", colour);
    WritePng(folder + "/blob_alpha.png", alpha);
}

// A four-pointed sparkle, dark where transparent like the disc.
void MakeStar(const std::string& folder) {
    const int size = 64;
    Image colour(size, size, 3);
    Image alpha(size, size, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The absolute values fold all four quadrants onto one, so a single formula draws the
            // four equal arms.
            double dx = std::fabs((x + 0.5) / size * 2 - 1), dy = std::fabs((y + 0.5) / size * 2 - 1);
            double r = std::sqrt(dx * dx + dy * dy);
            double core = std::clamp(1.0 - r * 2.5, 0.0, 1.0);
            // An arm is 1/12 wide to either side of its axis, under 3 pixels here, and fades out
            // along its length through the 1 - dy or 1 - dx factor. The arms overlap the core in
            // the middle, so the sum is clamped below.
            double rays = std::clamp(1.0 - dx * 12, 0.0, 1.0) * (1 - dy) + std::clamp(1.0 - dy * 12, 0.0, 1.0) * (1 - dx);
            double a = std::clamp(core + rays, 0.0, 1.0);
            Put(colour, x, y, Mix({0, 0, 0}, Mix({0.6, 0.8, 1.0}, {1.0, 1.0, 1.0}, core * 2), std::sqrt(a)));
            *alpha.At(x, y) = Byte(a);
        }
    }
    WritePng(folder + "/star.png", colour);
    WritePng(folder + "/star_alpha.png", alpha);
}

// Concentric rainbow rings.
void MakeRings(const std::string& folder) {
    const int size = 256;
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            double r = std::sqrt(dx * dx + dy * dy);
            // Here r is measured in picture widths, so ten periods a unit put the rings 25.6
            // pixels apart. The hue passes 1 near the corners, where r reaches about 0.7, and
            // wraps in Hue.
            double band = 0.5 + 0.5 * std::cos(r * 2 * kPi * 10);
            Put(image, x, y, Mix({0.02, 0.02, 0.05}, Hue(r * 1.6), band));
        }
    }
    WritePng(folder + "/rings.png", image);
}

// Checkerboard washed with a hue gradient.
void MakeChecker(const std::string& folder) {
    const int size = 256;
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool light = ((x / 32) + (y / 32)) % 2 == 0;
            // x + y runs from 0 to 510, so the hue makes almost one full turn from the top left
            // corner to the bottom right.
            Colour tint = Hue((x + y) / double(2 * size));
            Put(image, x, y, light ? Mix(tint, {1, 1, 1}, 0.5) : Mix(tint, {0, 0, 0}, 0.7));
        }
    }
    WritePng(folder + "/checker.png", image);
}

// Interfering sine waves in cool colours.
void MakeWaves(const std::string& folder) {
    const int size = 256;
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = double(x) / size * 2 * kPi, v = double(y) / size * 2 * kPi;
            // All the factors of u and v are whole numbers, so the pattern continues across
            // opposite borders and can be tiled. The sum lies within -3..3, which keeps the hue
            // between 0.31 and 0.79, from green to violet.
            double p = std::sin(u * 2 + std::sin(v)) + std::sin(v * 3 + u) + std::sin((u + v) * 2);
            Put(image, x, y, Hue(0.55 + p * 0.08));
        }
    }
    WritePng(folder + "/waves.png", image);
}

// Sunset over a lake, stored as JPEG.
void MakeHills(const std::string& folder) {
    const int size = 256;
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = double(x) / size, v = double(y) / size;
            // The layers are painted back to front by overwriting c: sky, sun, hills, water.
            // Changing the order would, for instance, put the sun in front of the hills.
            Colour c = Mix({0.95, 0.75, 0.3}, {0.7, 0.2, 0.3}, v / 0.55);
            double sun = std::hypot(u - 0.5, v - 0.45);
            // At the rim the mix reaches just 0.3, so the sun keeps 70 percent of its own colour
            // there and stands out as a disc instead of melting into the sky.
            if (sun < 0.1) c = Mix({1.0, 1.0, 0.8}, c, sun / 0.1 * 0.3);
            double hill = 0.55 + 0.06 * std::sin(u * 9 + 0.5) + 0.03 * std::sin(u * 23);
            if (v > hill) c = Mix({0.15, 0.1, 0.2}, {0.05, 0.05, 0.1}, (v - hill) * 3);
            // The hill line reaches down to 0.64 at most, so the water below 0.75 lies over hill
            // colour throughout. The share of blue swings between 0.3 and 0.7 to make the ripples.
            if (v > 0.75) c = Mix(c, {0.2, 0.3, 0.5}, 0.5 + 0.2 * std::sin(v * 120 + u * 6));
            Put(image, x, y, c);
        }
    }
    WriteJpeg(folder + "/hills.jpg", image);
}

// Plain white, for the flash and for opaque alpha maps.
void MakeWhite(const std::string& folder) {
    Image image(32, 32, 3);
    std::fill(image.pixels.begin(), image.pixels.end(), 255);
    WriteJpeg(folder + "/white.NoDither.jpg", image);
    WriteJpeg(folder + "/white.jpg", image);
}

// The loading screen and the four frames of its spinner.
void MakeLoading(const std::string& folder) {
    const int size = 256;
    Image mask = TextMask("LOADING", size, size, 5);
    Image glow = Blur(mask, 3);
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour back = Mix({0.02, 0.02, 0.08}, {0.1, 0.02, 0.15}, double(y) / size);
            bool frame = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
            if (frame) back = {0.4, 0.3, 0.8};
            // The glow goes over the frame and background first, then the white letters over the
            // glow, so the letters keep sharp edges.
            back = Mix(back, {0.4, 0.3, 0.9}, *glow.At(x, y) / 255.0);
            Put(image, x, y, Mix(back, {1, 1, 1}, *mask.At(x, y) / 255.0));
        }
    }
    WritePng(folder + "/loading.png", image);

    const int frameSize = 32;
    for (int frame = 0; frame < 4; ++frame) {
        Image spinner(frameSize, frameSize, 3);
        for (int dot = 0; dot < 4; ++dot) {
            // The dots sit a quarter turn apart, 10 pixels from the centre: dot 0 to the right,
            // dot 1 below since y grows downwards. Lighting dot number frame therefore makes the
            // light go round clockwise.
            double angle = dot * kPi / 2;
            double cx = frameSize / 2 + std::cos(angle) * 10, cy = frameSize / 2 + std::sin(angle) * 10;
            double level = dot == frame ? 1.0 : 0.25;
            for (int y = 0; y < frameSize; ++y) {
                for (int x = 0; x < frameSize; ++x) {
                    if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 4) Put(spinner, x, y, {level, level * 0.8, 1.0 * level});
                }
            }
        }
        WritePng(folder + "/spinner" + std::to_string(frame + 1) + ".png", spinner);
    }
}

// The skinned startup window: background with cut-away corners, button map, three images per button.
struct SkinButton {
    const char* element;
    const char* label;
    int left, top, width, height, scale;
    uint32_t key;
};

// The keys must differ from one another and from black, which the map keeps wherever there is no
// button. The rectangles have to stay inside 320 x 240, because the painting below does not check.
constexpr SkinButton kSkinButtons[] = {
    {"Res640", "640", 30, 84, 80, 28, 2, 0x800000},    {"Res800", "800", 120, 84, 80, 28, 2, 0x008000},
    {"Res1024", "1024", 210, 84, 80, 28, 2, 0x000080}, {"Depth16", "16", 30, 122, 80, 28, 2, 0x808000},
    {"Depth32", "32", 120, 122, 80, 28, 2, 0x008080},  {"FullScreen", "FULL", 210, 122, 80, 28, 2, 0x800080},
    {"Start", "START", 30, 168, 125, 36, 3, 0xC00000}, {"Quit", "QUIT", 165, 168, 125, 36, 3, 0x00C000},
    {"KyrelWS", "WEB", 130, 214, 60, 16, 1, 0x0000C0},
};

void MakeStartupSkin(const std::string& folder) {
    const int width = 320, height = 240, radius = 24;
    Image back(width, height, 3);
    Image mapping(width, height, 3);
    Image title = TextMask("KYREL", width, 70, 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The clamp finds the nearest point of a rectangle inset by the radius, so d measures
            // how far a pixel lies outside it. Beyond the radius the pixel is painted magenta, and
            // the last 3 units before that form the border line.
            int cx = std::clamp(x, radius, width - 1 - radius), cy = std::clamp(y, radius, height - 1 - radius);
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > radius) {
                Put(back, x, y, {1.0, 0.0, 1.0});
                continue;
            }
            Colour c = Mix({0.08, 0.05, 0.2}, {0.25, 0.05, 0.3}, double(y) / height);
            if (d > radius - 3) c = {0.6, 0.5, 1.0};
            // Reads the title mask four rows further down, which lifts the letters by four pixels.
            // The last four rows use their own row instead, because the mask has just 70.
            if (y < 70) c = Mix(c, {1.0, 0.8, 0.3}, *title.At(x, y + 4 < 70 ? y + 4 : y) / 255.0);
            Put(back, x, y, c);
        }
    }
    for (const SkinButton& button : kSkinButtons) {
        // Dividing by 255 and going through Byte gives back the exact value: 0x80 is 128 / 255,
        // which returns as 128. The map stored as PNG therefore holds the keys unchanged.
        Colour key{((button.key >> 16) & 255) / 255.0, ((button.key >> 8) & 255) / 255.0, (button.key & 255) / 255.0};
        Image label = TextMask(button.label, button.width, button.height, button.scale);
        const struct {
            const char* suffix;
            Colour face;
            Colour text;
        } looks[] = {{"on", {0.9, 0.6, 0.2}, {1, 1, 1}}, {"off", {0.15, 0.12, 0.3}, {0.6, 0.6, 0.8}},
                     {"hover", {0.35, 0.25, 0.6}, {1, 1, 0.8}}};
        for (const auto& look : looks) {
            Image face(button.width, button.height, 3);
            for (int y = 0; y < button.height; ++y) {
                for (int x = 0; x < button.width; ++x) {
                    bool edge = x == 0 || y == 0 || x == button.width - 1 || y == button.height - 1;
                    // The face darkens towards the bottom by up to 40 percent, while the one-pixel
                    // outline keeps a single colour in all three looks.
                    Colour c = edge ? Colour{0.7, 0.6, 1.0} : Mix(look.face, {0, 0, 0}, double(y) / button.height * 0.4);
                    Put(face, x, y, Mix(c, look.text, *label.At(x, y) / 255.0));
                    Put(back, button.left + x, button.top + y, Mix(c, look.text, *label.At(x, y) / 255.0));
                }
            }
            WritePng(folder + "/skin_" + button.element + "_" + look.suffix + ".png", face);
        }
        // The whole rectangle, outline included, gets the flat key with no blending, since a mixed
        // colour at the rim would match no button.
        for (int y = 0; y < button.height; ++y) {
            for (int x = 0; x < button.width; ++x) Put(mapping, button.left + x, button.top + y, key);
        }
    }
    WritePng(folder + "/skin_back.png", back);
    WritePng(folder + "/skin_map.png", mapping);
}

// The image startup window's picture (shown when Startup ID is 1): title above, room for the lists below.
void MakeStartupPicture(const std::string& folder) {
    const int width = 400, height = 240;
    Image image(width, height, 3);
    Image title = TextMask("KYREL", width, 110, 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Colour c = Mix({0.1, 0.06, 0.25}, {0.35, 0.08, 0.35}, double(y) / height);
            c = Mix(c, {0.5, 0.4, 0.9}, 0.15 * (1 + std::sin(x * 0.05 + y * 0.03)));
            // The title mask is 110 rows high, so the test also keeps At from reading past its
            // end.
            if (y < 110) c = Mix(c, {1.0, 0.8, 0.3}, *title.At(x, y) / 255.0);
            Put(image, x, y, c);
        }
    }
    WriteJpeg(folder + "/startup_image.jpg", image);
}

// The glyph grid of the text layer: 16 cells of 32 x 32 per row in a 512 x 512 picture, character k in
// cell k - 33, cell 93 ("~") a block that serves as the typing cursor. A blurred copy fades the text in.
void MakeFont(const std::string& folder) {
    const int size = 512, cell = 32, scale = 4;
    Image mask(size, size, 1);
    // Paints one cell, asking lit for each font pixel. 'A' has index 65 - 33 = 32, so it goes into
    // column 0 of row 2, whose cell starts at y = 64; the glyph is centred inside it.
    auto paint = [&](int index, auto&& lit) {
        const int left = (index % 16) * cell + (cell - kGlyphWidth * scale) / 2;
        const int top = (index / 16) * cell + (cell - kGlyphHeight * scale) / 2;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (!lit(row, column)) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) *mask.At(left + column * scale + dx, top + row * scale + dy) = 255;
                }
            }
        }
    };
    for (const PixelGlyph& glyph : kPixelFont) {
        // Going through unsigned char keeps characters above 127 from turning negative where char
        // is signed. The space gives -1 and is skipped, so it has no cell.
        int index = int(static_cast<unsigned char>(glyph.character)) - 33;
        if (index < 0) continue;
        paint(index, [&](int row, int column) { return glyph.rows[row][column] == '#'; });
    }
    // Comes after the font loop, so the full block covers whatever glyph the font may have for
    // this character. Its index 93 is column 13 of row 5.
    paint('~' - 33, [](int, int) { return true; });
    Image blurred = Blur(mask, 4);
    Image colour(size, size, 3), alpha(size, size, 1), blurColour(size, size, 3), blurAlpha(size, size, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Each glyph runs from warm white at the top of its cell to gold at the bottom.
            Colour c = Mix({1.0, 1.0, 0.9}, {1.0, 0.7, 0.25}, double(y % cell) / cell);
            // The colour fills the whole cell, not just the strokes, because the alpha map cuts
            // out the shape. Filtered edges then blend with the same colour instead of with black.
            Put(colour, x, y, c);
            *alpha.At(x, y) = *mask.At(x, y);
            // The blurred picture is one flat colour; the letters are carried by its alpha alone.
            // That alpha is doubled because blurring thin strokes spreads them out and makes them
            // faint.
            Put(blurColour, x, y, {0.7, 0.8, 1.0});
            *blurAlpha.At(x, y) = Byte(std::min(1.0, *blurred.At(x, y) / 255.0 * 2.0));
        }
    }
    WritePng(folder + "/font.png", colour);
    WritePng(folder + "/font_alpha.png", alpha);
    WritePng(folder + "/font_blur.png", blurColour);
    WritePng(folder + "/font_blur_alpha.png", blurAlpha);
}

// The showcase's title, sharp on an opaque panel and blurred with its own alpha, for the focus layer.
void MakeFocus(const std::string& folder) {
    const int width = 512, height = 128;
    Image mask = TextMask("MORE LAYERS", width, height, 6);
    Image soft = Blur(mask, 6);
    Image sharp(width, height, 3), blurred(width, height, 3), blurredAlpha(width, height, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool edge = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            Colour back = edge ? Colour{0.5, 0.4, 1.0} : Mix({0.05, 0.02, 0.15}, {0.2, 0.05, 0.3}, double(y) / height);
            Colour letter = Mix({0.6, 1.0, 1.0}, {0.2, 0.5, 1.0}, double(y) / height);
            // The sharp picture has its panel painted in and no alpha map, whereas the blurred one
            // is a flat colour whose shape comes from the alpha. The factor 2.5 there makes a
            // blurred value of 102 already fully opaque.
            Put(sharp, x, y, Mix(back, letter, *mask.At(x, y) / 255.0));
            Put(blurred, x, y, {0.6, 0.9, 1.0});
            *blurredAlpha.At(x, y) = Byte(std::min(1.0, *soft.At(x, y) / 255.0 * 2.5));
        }
    }
    WritePng(folder + "/focus.png", sharp);
    WritePng(folder + "/focus_blur.png", blurred);
    WritePng(folder + "/focus_blur_alpha.png", blurredAlpha);
}

// A thin glowing ring, for the growing circles.
void MakeRing(const std::string& folder) {
    const int size = 128;
    Image colour(size, size, 3), alpha(size, size, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = std::hypot((x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1);
            // Full at r = 0.85 and down to nothing 1/12 to either side, so the ring covers about
            // 0.77 to 0.93 and does not touch the picture's border.
            double a = std::clamp(1.0 - std::fabs(r - 0.85) * 12, 0.0, 1.0);
            Put(colour, x, y, Mix({0.3, 0.6, 1.0}, {1.0, 1.0, 1.0}, a * a));
            *alpha.At(x, y) = Byte(a);
        }
    }
    WritePng(folder + "/ring.png", colour);
    WritePng(folder + "/ring_alpha.png", alpha);
}

// The 3D hall's surfaces: floor tiles, veined stone, crate planks, and the lamps' halo glow (black
// where it fades out, since halos are added to the picture).
void MakeHallTextures(const std::string& folder) {
    const int size = 256;
    Image tiles(size, size, 3), stone(size, size, 3), crate(size, size, 3), halo(size / 2, size / 2, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            // Grout covers the first three pixels of each 64-pixel tile on two sides. Four tiles
            // fit the 256 pixels exactly, so the grid carries on when the texture is repeated.
            bool grout = (x % 64) < 3 || (y % 64) < 3;
            double speckle = 0.5 + 0.5 * std::sin(x * 1.7 + std::sin(y * 0.9) * 3) * std::cos(y * 1.3 + x * 0.2);
            bool dark = ((x / 64) + (y / 64)) % 2 == 0;
            Colour tile = dark ? Colour{0.16, 0.18, 0.26} : Colour{0.42, 0.44, 0.52};
            Put(tiles, x, y, grout ? Colour{0.05, 0.05, 0.07} : Mix(tile, {0.6, 0.62, 0.7}, speckle * 0.15));
            // The veins run where the sine crosses zero. The sixth power below keeps them thin: a
            // vein value of 0.1 gives 0.9^6 = 0.53, but 0.5 gives just 0.016.
            double vein = std::fabs(std::sin((u * 3 + v * 7) * kPi + 2 * std::sin(u * 9 * kPi) + std::sin(v * 5 * kPi)));
            Put(stone, x, y, Mix({0.72, 0.68, 0.62}, {0.35, 0.3, 0.28}, std::pow(1 - vein, 6)));
            double plank = std::fmod(v * 6, 1.0);
            // Six planks lie across the height; the term with floor shifts the grain by a fixed
            // step per plank, so that it breaks at the joints.
            double grain = 0.5 + 0.5 * std::sin(u * 60 + std::sin(v * 40) * 2 + std::floor(v * 6) * 1.3);
            bool edge = plank < 0.04 || u < 0.03 || u > 0.97;
            Put(crate, x, y, edge ? Colour{0.2, 0.12, 0.05} : Mix({0.55, 0.36, 0.17}, {0.75, 0.55, 0.3}, grain));
        }
    }
    for (int y = 0; y < size / 2; ++y) {
        for (int x = 0; x < size / 2; ++x) {
            double dx = (x + 0.5) / (size / 2) * 2 - 1, dy = (y + 0.5) / (size / 2) * 2 - 1;
            double r = std::hypot(dx, dy);
            // The clamp has to come before pow, because 1 - r is negative in the corners and a
            // negative base with a fractional exponent gives NaN.
            double glow = std::pow(std::clamp(1.0 - r, 0.0, 1.0), 2.2);
            double core = std::clamp(1.0 - r * 4, 0.0, 1.0);
            Put(halo, x, y, Mix({0, 0, 0}, {1, 1, 1}, std::clamp(glow + core, 0.0, 1.0)));
        }
    }
    WritePng(folder + "/tiles.png", tiles);
    WritePng(folder + "/stone.png", stone);
    WritePng(folder + "/crate.png", crate);
    WritePng(folder + "/halo.png", halo);
}

// Four frames of an orb whose highlight goes round, for the animated layer.
void MakeOrbs(const std::string& folder) {
    const int size = 128;
    for (int frame = 0; frame < 4; ++frame) {
        Image colour(size, size, 3), alpha(size, size, 1);
        double angle = frame * kPi / 2;
        // The highlight sits 0.35 from the centre and moves a quarter turn per frame, so frame 4
        // leads back to frame 1.
        double hx = 0.35 * std::cos(angle), hy = 0.35 * std::sin(angle);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
                double r = std::hypot(dx, dy);
                // Opaque up to r = 0.85 and clear from 0.9 on: a soft edge of about three pixels
                // in place of a jagged one.
                double a = std::clamp((0.9 - r) * 20, 0.0, 1.0);
                double shine = std::clamp(1.0 - std::hypot(dx - hx, dy - hy) * 2.2, 0.0, 1.0);
                Colour body = Mix(Hue(0.8 + frame * 0.05), {0.05, 0.0, 0.15}, r);
                Put(colour, x, y, Mix(body, {1, 1, 1}, shine * shine));
                *alpha.At(x, y) = Byte(a);
            }
        }
        WritePng(folder + "/orb" + std::to_string(frame + 1) + ".png", colour);
        WritePng(folder + "/orb" + std::to_string(frame + 1) + "_alpha.png", alpha);
    }
}

// Nested tiles for the endless zoom: each a frame of its own hue around a darker centre.
void MakeZoomTiles(const std::string& folder) {
    const int size = 128;
    for (int tile = 0; tile < 6; ++tile) {
        Image image(size, size, 3);
        Colour hue = Hue(0.5 + tile * 0.09);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                double dx = std::fabs((x + 0.5) / size * 2 - 1), dy = std::fabs((y + 0.5) / size * 2 - 1);
                // The larger of the two distances is constant along a square, so the bands come
                // out as nested squares rather than rings.
                double d = std::max(dx, dy);
                double band = 0.5 + 0.5 * std::cos(d * kPi * 6);
                // Multiplying the band by d darkens the middle, where a next tile would appear.
                // The light outline covers d above 0.96, which is the outermost three pixels on
                // each side.
                Put(image, x, y, Mix(Mix({0.02, 0.0, 0.08}, hue, band * d), {1, 1, 1}, d > 0.96 ? 0.6 : 0.0));
            }
        }
        WritePng(folder + "/zoom" + std::to_string(tile + 1) + ".png", image);
    }
}

// The word the water writes: its blue byte lifts the surface.
void MakeWaterText(const std::string& folder) {
    Image mask = TextMask("KYREL", 256, 256, 8);
    Image image(256, 256, 3);
    // The mask and the picture have the same size, so pixel n of one is pixel n of the other, and
    // the grey value goes into all three channels.
    for (size_t n = 0; n < mask.pixels.size(); ++n) {
        image.pixels[n * 3] = image.pixels[n * 3 + 1] = image.pixels[n * 3 + 2] = mask.pixels[n];
    }
    WritePng(folder + "/watertext.png", image);
}

}  // namespace

// The pictures of the scene modifiers and the 3D layers: the black veil and white alpha map of the
// camera cross-fade, the chrome sheet and its ring-shaped mask for the focal scene layer (clear in the
// middle, so the centre stays sharp), the depth maps from warm (near) to cool (far), and the toon
// shader's ramp: three flat bands from shadow to light across u.
void MakeSceneEffectPictures(const std::string& folder) {
    // Black needs no painting, as a new Image is filled with zeros.
    Image black(32, 32, 3), white(32, 32, 3);
    std::fill(white.pixels.begin(), white.pixels.end(), 255);
    WritePng(folder + "/black.png", black);
    WritePng(folder + "/white.png", white);

    const int size = 256;
    Image chrome(size, size, 3), mask(size, size, 1);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            double shine = 0.5 + 0.5 * std::cos(dy * 5 + std::sin(dx * 3));
            Put(chrome, x, y, Mix({0.25, 0.3, 0.4}, {0.95, 0.95, 1.0}, shine));
            // Zero up to r = 0.35 and full from 0.85, with a smoothed ramp between them. The mask
            // is stored as PNG so that the clear middle stays exactly zero.
            double a = std::clamp((r - 0.35) / 0.5, 0.0, 1.0);
            *mask.At(x, y) = Byte(a * a * (3 - 2 * a));
        }
    }
    WriteJpeg(folder + "/chromic.jpg", chrome);
    WritePng(folder + "/focal_mask.png", mask);

    // The array runs from blue to orange-red, so depth1.png is the coolest picture and depth4.png
    // the warmest.
    const Colour warm[4] = {{0.2, 0.3, 0.9}, {0.2, 0.8, 0.8}, {0.9, 0.8, 0.2}, {1.0, 0.35, 0.2}};
    for (int map = 0; map < 4; ++map) {
        Image depth(64, 64, 3);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                bool line = x % 16 < 2 || y % 16 < 2;
                Put(depth, x, y, Mix(warm[map], {1, 1, 1}, line ? 0.6 : 0.0));
            }
        WritePng(folder + "/depth" + std::to_string(map + 1) + ".png", depth);
    }

    // The bands are 20, 24 and 20 pixels wide and change from one pixel to the next, because a
    // blended border would soften the steps of the shading.
    Image toon(64, 8, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            Put(toon, x, y, x < 20 ? Colour{0.25, 0.12, 0.3} : x < 44 ? Colour{0.7, 0.4, 0.6} : Colour{1.0, 0.85, 0.8});
    WritePng(folder + "/toon.png", toon);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The folder must already exist: the writers open files but create no directories, so a wrong
    // path ends in the first "cannot create" error.
    const std::string folder = argv[1];
    // The first failure ends the run with exit code 1 and leaves the pictures written so far in
    // place. The calls do not depend on each other: each paints from its own images, and the one
    // random sequence is seeded inside MakeSky.
    try {
        MakeSky(folder);
        MakeBlob(folder);
        MakeStar(folder);
        MakeRings(folder);
        MakeChecker(folder);
        MakeWaves(folder);
        MakeHills(folder);
        MakeWhite(folder);
        MakeLoading(folder);
        MakeStartupSkin(folder);
        MakeStartupPicture(folder);
        MakeFont(folder);
        MakeFocus(folder);
        MakeRing(folder);
        MakeOrbs(folder);
        MakeHallTextures(folder);
        MakeZoomTiles(folder);
        MakeWaterText(folder);
        MakeSceneEffectPictures(folder);
        // Width, height and letter scale must fit together, as longer texts would otherwise be cut
        // at the sides; the longest title therefore uses the smallest scale, 4.
        MakeTitle(folder, "logo", "KYREL", 512, 128, 16, {1.0, 0.9, 0.4}, {1.0, 0.4, 0.1});
        MakeTitle(folder, "presents", "PRESENTS", 512, 64, 8, {0.8, 0.9, 1.0}, {0.4, 0.6, 1.0});
        MakeTitle(folder, "nine", "NINE WAYS", 512, 64, 8, {1.0, 1.0, 1.0}, {0.5, 1.0, 0.6});
        MakeTitle(folder, "quad", "TO MOVE A QUAD", 512, 64, 6, {1.0, 1.0, 1.0}, {0.5, 1.0, 0.6});
        MakeTitle(folder, "theend", "THE END", 512, 64, 8, {1.0, 0.9, 0.9}, {1.0, 0.3, 0.4});
        MakeTitle(folder, "thanks", "THANKS FOR WATCHING", 512, 64, 4, {0.9, 0.9, 1.0}, {0.5, 0.5, 1.0});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
