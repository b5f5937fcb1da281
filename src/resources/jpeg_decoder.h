// JPEG files read through the file system into packed 24-bit pixels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CJpegDecoder {
public:
    // swapped: blue, green, red byte order; else red, green, blue.
    explicit CJpegDecoder(bool swapped);
    ~CJpegDecoder();

    // Both throw CUserException with the JPEG messages; only 3-channel files decode.
    void JpegInfo(const std::string& name, int& width, int& height);
    // Fills width x height x 3 bytes, top row first; bufferSize must hold them.
    void JpegRead(const std::string& name, unsigned char* buffer, size_t bufferSize);

private:
    struct State;
    void OpenHeader(const std::string& name);

    bool m_swapped;
    std::unique_ptr<State> m_state;  // the file held open between the two steps
};
