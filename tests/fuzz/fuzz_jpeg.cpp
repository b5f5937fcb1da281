// Fuzzes the JPEG decoder through the file system, as textures are loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/user_exception.h"
#include "resources/embedded_resources.h"
#include "resources/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterEmbeddedResource("fuzz.jpg", data, size);
    try {
        CJpegDecoder decoder(size % 2 == 0);
        int width = 0, height = 0;
        decoder.JpegInfo("fuzz.jpg", width, height);
        // big pictures only slow the fuzzer down; the decoder refuses the truly huge ones itself
        if (int64_t(width) * height <= 1 << 22) {
            std::vector<unsigned char> pixels(size_t(width) * height * 3);
            decoder.JpegRead("fuzz.jpg", pixels.data(), pixels.size());
        }
    } catch (const CUserException&) {
    }
    RemoveEmbeddedResource("fuzz.jpg");
    return 0;
}
