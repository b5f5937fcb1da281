// --screenshot: the last frame drawn, written as PNG.
#pragma once

#include <cstdint>
#include <string>

// `pixels`: width x height x 3 bytes, rows bottom first, blue, green, red. False when it cannot be written.
bool WriteBottomUpBgrPng(const std::string& fileName, const uint8_t* pixels, int width, int height);
