// Fuzzes the PNG decoder through the file system, as textures are loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/user_exception.h"
#include "resources/embedded_resources.h"
#include "resources/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterEmbeddedResource("fuzz.png", data, size);
    try {
        CPngDecoder decoder(size % 2 == 0);
        int width = 0, height = 0;
        decoder.PngInfo("fuzz.png", width, height);
        // big pictures only slow the fuzzer down; the decoder refuses the truly huge ones itself
        if (int64_t(width) * height <= 1 << 22) {
            std::vector<unsigned char> pixels(size_t(width) * height * 3);
            decoder.PngRead("fuzz.png", pixels.data(), pixels.size());
        }
    } catch (const CUserException&) {
    }
    RemoveEmbeddedResource("fuzz.png");
    return 0;
}
