// Writes pictures as PNG files (screenshots, dialog pictures, test fixtures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `pixels` are 0xAARRGGBB, top row first, width x height of them. With `withAlpha` false the alpha byte
// is dropped. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, bool withAlpha);
