// Builds PNG, JPEG and PCX files in memory for tests, fuzz seeds and benchmarks, with the pixels a decoder must give.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PngLayout {
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced = false;
    std::string Describe() const;
};

// Every layout PNG allows (grey 1-16, palette 1-8, true colour 8/16, with and without alpha), some interlaced.
std::vector<PngLayout> AllPngLayouts();

// A width x height picture in the layout; `expectedRgb` receives what a decoder must produce, alpha dropped,
// in red-green-blue order.
std::vector<unsigned char> BuildPng(int width, int height, const PngLayout& layout,
                                    std::vector<unsigned char>* expectedRgb = nullptr);

// A red-green-blue picture with smooth gradients and some detail.
std::vector<unsigned char> TestPicture(int width, int height, unsigned seed = 1);

// JPEG of rgb (3 bytes per pixel); grey writes a one-channel file.
std::vector<unsigned char> BuildJpeg(int width, int height, const std::vector<unsigned char>& rgb, int quality = 90,
                                     bool grey = false);
// An 8 x 8 JPEG of one colour.
std::vector<unsigned char> SolidJpeg(unsigned char red, unsigned char green, unsigned char blue);

// libjpeg-turbo's own decode of a JPEG into red-green-blue, for comparison.
std::vector<unsigned char> ReferenceJpegDecode(const std::vector<unsigned char>& jpeg, int& width, int& height);

// PCX of rgb (3 bytes per pixel), run-length coded. Paletted writes 8 bits a pixel with the 256-colour
// palette at the end (the colours are the picture's own, which must number at most 256); otherwise three
// planes of 8 bits. Rows are padded to an even length as PCX asks.
std::vector<unsigned char> BuildPcx(int width, int height, const std::vector<unsigned char>& rgb, bool paletted);

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
