// The largest picture the decoders accept, and the reasons they give for refusing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// 64 megapixels (8192 x 8192): 192 MB as 24-bit pixels and 256 MB more as a 32-bit texture. A header that
// claims more is refused before any pixel memory is asked for.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{8192} * 8192;

// Reasons are written into the caller's buffer: the PNG decoder reports them through longjmp, which must not
// skip a destructor.
inline constexpr size_t kPictureReasonSize = 160;

// "16384x16384 pixels, more than the 67108864 (8192x8192) a picture may have"
inline void FormatTooManyPixels(char (&text)[kPictureReasonSize], uint64_t width, uint64_t height) {
    std::snprintf(text, sizeof(text), "%llux%llu pixels, more than the %llu (8192x8192) a picture may have",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(kMaxPicturePixels));
}

// "643 bytes of data cannot hold 16384x16384 pixels"
inline void FormatDataTooShort(char (&text)[kPictureReasonSize], uint64_t bytes, uint64_t width, uint64_t height) {
    std::snprintf(text, sizeof(text), "%llu bytes of data cannot hold %llux%llu pixels", static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
}
