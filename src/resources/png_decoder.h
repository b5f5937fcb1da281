// PNG files read through the file system into packed 24-bit pixels.
#pragma once

#include <cstddef>
#include <string>

class CPngDecoder {
public:
    // swapped: blue, green, red byte order (what textures want); else red, green, blue.
    explicit CPngDecoder(bool swapped) : m_swapped(swapped) {}

    // Both throw CUserException with the "PngLoad : " messages.
    void PngInfo(const std::string& name, int& width, int& height);
    // Fills width x height x 3 bytes, top row first; bufferSize must hold them.
    void PngRead(const std::string& name, unsigned char* buffer, size_t bufferSize);

private:
    bool m_swapped;
};
