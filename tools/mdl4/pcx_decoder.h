// PCX pictures as paint programs of the nineties wrote them: 8-bit paletted (the 256-colour palette
// after the pixels) and 24-bit in three or four planes, run-length coded or stored. Every size and offset
// of the file is checked before it is used.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PcxPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height pixels, red-green-blue, top row first
};

// True when the bytes start with a PCX header (the maker byte, a known version and coding).
bool LooksLikePcx(const unsigned char* bytes, size_t size);

// The picture in red-green-blue; false with the reason in `why` when the bytes are not a PCX this reads.
bool DecodePcx(const unsigned char* bytes, size_t size, PcxPicture& picture, std::string& why);
