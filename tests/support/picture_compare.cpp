/*
 * Loads and saves PNG files through libpng's simplified API and measures how far one picture lies
 * from another. Pictures are tightly packed 8-bit RGB, so the pixel at x, y starts at byte (y *
 * width + x) * 3. A caller gets two pictures of one size, shrinking one with Downscaled if need
 * be, hands them to ComparePictures and asks the result for Within or Describe. The per-pixel
 * threshold takes effect during the comparison, while Within applies the limits on mean and share,
 * so a different offBy needs a new comparison.
 */
#include "support/picture_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// When decoding fails after the header was read, picture already has its new size, so its content
// counts only if true comes back.
bool ReadPngPicture(const std::string& path, RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read and before PNG_IMAGE_SIZE, which depends on it; libpng then
    // converts grey, palette or 16-bit files to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WritePngPicture(const std::string& path, const RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

RgbPicture Downscaled(const RgbPicture& picture, int width, int height) {
    RgbPicture small;
    // A target that does not divide the picture evenly gives an empty 0 x 0 picture instead of a
    // partly averaged one.
    if (width <= 0 || height <= 0 || picture.width % width != 0 || picture.height % height != 0) return small;
    const int blockX = picture.width / width, blockY = picture.height / height;
    small.width = width;
    small.height = height;
    small.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < blockY; ++dy)
                    for (int dx = 0; dx < blockX; ++dx)
                        sum += picture.rgb[(static_cast<size_t>(y * blockY + dy) * picture.width + x * blockX + dx) * 3 + c];
                const int count = blockX * blockY;
                // Adding half the count rounds to nearest: 10, 10, 11, 11 sum to 42, and (42 + 2)
                // / 4 gives 11 where plain division gives 10.
                small.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<unsigned char>((sum + count / 2) / count);
            }
        }
    }
    return small;
}

PictureDifference ComparePictures(const RgbPicture& actual, const RgbPicture& expected, int offBy) {
    PictureDifference difference;
    // The buffer lengths are checked along with the dimensions, because the loop below indexes
    // both buffers by the length of the first.
    difference.sameSize = actual.width == expected.width && actual.height == expected.height &&
                          actual.rgb.size() == expected.rgb.size() &&
                          actual.rgb.size() == static_cast<size_t>(actual.width) * actual.height * 3;
    // Two empty pictures count as the same size with no difference; leaving here also avoids
    // dividing by zero pixels.
    if (!difference.sameSize || actual.rgb.empty()) return difference;
    const size_t pixels = actual.rgb.size() / 3;
    long sums[3] = {0, 0, 0};
    size_t off = 0;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        int worstHere = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(actual.rgb[pixel * 3 + c] - expected.rgb[pixel * 3 + c]);
            sums[c] += d;
            worstHere = std::max(worstHere, d);
        }
        // The worst channel decides, so a pixel counts once even when all three channels are off.
        if (worstHere > offBy) ++off;
        difference.worst = std::max(difference.worst, worstHere);
    }
    for (int c = 0; c < 3; ++c) difference.mean[c] = static_cast<double>(sums[c]) / static_cast<double>(pixels);
    difference.shareOff = static_cast<double>(off) / static_cast<double>(pixels);
    return difference;
}

bool PictureDifference::Within(const PictureTolerance& tolerance) const {
    if (!sameSize) return false;
    for (double channel : mean)
        if (channel > tolerance.meanPerChannel) return false;
    // The share must be strictly below its limit, while a channel mean may equal its own.
    return shareOff < tolerance.shareOff;
}

std::string PictureDifference::Describe() const {
    if (!sameSize) return "the pictures differ in size";
    char text[160];
    std::snprintf(text, sizeof text, "mean difference %.2f/%.2f/%.2f (red/green/blue), %.2f%% of pixels off, worst %d",
                  mean[0], mean[1], mean[2], shareOff * 100.0, worst);
    return text;
}
