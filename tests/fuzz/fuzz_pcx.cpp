// Fuzzes the converter's PCX reader on the bytes of a texture file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pcx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PcxPicture picture;
    std::string why;
    if (DecodePcx(data, size, picture, why) && picture.rgb.size() != size_t(picture.width) * picture.height * 3)
        __builtin_trap();
    return 0;
}
