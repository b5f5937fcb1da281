// CPU pixel work for texture upload: format conversion, resizing with a triangle filter, dithering, DXT1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// B,G,R (or B,G,R,A with alpha) bytes, rows packed, into 0xAARRGGBB words; no alpha gives 0xFF.
std::vector<uint32_t> ToArgb(const uint8_t* pixels, int width, int height, bool alpha);
// Copies into the top-left corner of a new size: cropped, or padded with transparent black.
std::vector<uint32_t> CopyTopLeft(const std::vector<uint32_t>& source, int width, int height, int newWidth, int newHeight);
// Separable triangle (tent) filter to a new size; each channel filtered independently.
std::vector<uint32_t> ResampleTriangle(const std::vector<uint32_t>& source, int width, int height, int newWidth,
                                       int newHeight);
// 16-bit packings, optionally with 4x4 ordered dithering.
std::vector<uint16_t> ToR5G6B5(const std::vector<uint32_t>& source, int width, int height, bool dither);
std::vector<uint16_t> ToX1R5G5B5(const std::vector<uint32_t>& source, int width, int height, bool dither);
std::vector<uint16_t> ToA4R4G4B4(const std::vector<uint32_t>& source, int width, int height, bool dither);
// Expands 16-bit packings back to 0xAARRGGBB (bit replication).
uint32_t ExpandR5G6B5(uint16_t pixel);
uint32_t ExpandA4R4G4B4(uint16_t pixel);
// DXT1 blocks (8 bytes per 4x4 block, opaque mode); sizes need not be multiples of 4.
std::vector<uint8_t> EncodeDxt1(const std::vector<uint32_t>& source, int width, int height);
// Converts width x height B,G,R pixels in place into 16-bit words (2 bytes each, from the buffer's start)
// with the display's masks: 5-6-5 when the green mask is 0x07E0, else 1-5-5-5; red and blue swap when
// redFirst is false. Dithered.
void DitherBgrTo16(uint8_t* pixels, int width, int height, const uint32_t masks[3], bool redFirst);

// Byte orders OpenGL ES transfers in (it has neither BGRA nor the reversed packings):
// swaps the first and third byte of every 4-byte pixel, R,G,B,A <-> B,G,R,A, in place.
void SwapRedBlue(uint8_t* pixels, size_t pixelCount);
// R,G,B,A bytes into 5-6-5 words, by truncation (exact for what a 5-6-5 buffer read as bytes gives).
void RgbaToR5G6B5(const uint8_t* rgba, size_t pixelCount, uint16_t* out);
// 5-6-5 words into R,G,B,A bytes (alpha 0xFF), bit-replicated.
void R5G6B5ToRgba(const uint16_t* pixels, size_t pixelCount, uint8_t* rgba);
// A4R4G4B4 words (alpha in the top bits) to and from R4G4B4A4 words (alpha in the low bits).
void A4R4G4B4ToR4G4B4A4(uint16_t* pixels, size_t pixelCount);
void R4G4B4A4ToA4R4G4B4(uint16_t* pixels, size_t pixelCount);
