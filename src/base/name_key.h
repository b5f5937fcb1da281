// The 16-bit name key that shares textures by name: CRC-16 (MODBUS form) with its two bytes swapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

uint16_t NameKey(std::string_view text);
