// CRC-16, reflected polynomial 0xA001, initial value 0xFFFF, no final XOR, bytes swapped.
#include "base/name_key.h"

uint16_t NameKey(std::string_view text) {
    uint16_t crc = 0xFFFF;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}
