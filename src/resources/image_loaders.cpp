// Loader entries over the PNG and JPEG decoders, always in blue-green-red order.
#include "resources/image_loaders.h"

#include <strings.h>

#include "resources/jpeg_decoder.h"
#include "resources/png_decoder.h"

void LoadPngImage(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height) {
    CPngDecoder decoder(true);
    decoder.PngInfo(name, width, height);
    pixels.resize(size_t(width) * size_t(height) * 3);
    decoder.PngRead(name, pixels.data(), pixels.size());
}

void LoadJpegImage(const std::string& name, std::vector<unsigned char>& pixels, int& width, int& height) {
    CJpegDecoder decoder(true);
    decoder.JpegInfo(name, width, height);
    pixels.resize(size_t(width) * size_t(height) * 3);
    decoder.JpegRead(name, pixels.data(), pixels.size());
}

ImageLoader FindImageLoader(const std::string& name) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    const char* extension = name.c_str() + dot;
    if (strcasecmp(extension, ".png") == 0) return LoadPngImage;
    if (strcasecmp(extension, ".jpg") == 0 || strcasecmp(extension, ".jpeg") == 0) return LoadJpegImage;
    return nullptr;
}
