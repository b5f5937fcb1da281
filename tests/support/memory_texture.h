// A texture whose pixels are plain memory, for driving the procedural effects without a device.
#pragma once

#include <cstdint>
#include <vector>

#include "render/texture.h"

// Offers a texture's pixels as a plain vector, with no device behind it. The constructor reserves
// four bytes a texel at 32 bits and two at other depths; LockPixels returns that memory with a
// matching pitch and counts its calls in m_locks. Render targets, uploads and dithering report
// false.
class CMemoryTexture : public CTexture {
public:
    CMemoryTexture(int width, int height, int bits = 32, bool alphaMap = false) : CTexture(nullptr) {
        m_width = width;
        m_height = height;
        m_bits = bits;
        if (alphaMap) m_alphaMapName = "alpha.png";
        m_pixels.assign(static_cast<size_t>(width) * height * (bits == 32 ? 4 : 2), 0);
    }
    bool CreateRenderTarget(int, const char*, int) override { return false; }
    void* LockPixels(int* pitch) override {
        ++m_locks;
        if (pitch) *pitch = m_width * (m_bits == 32 ? 4 : 2);
        return m_pixels.data();
    }
    void UnlockPixels() override {}
    void SetCubeFace(int) override {}
    bool Upload(const uint8_t*, int, int, bool, bool) override { return false; }
    bool IsRegistered() override { return false; }
    bool DitherTo16(uint8_t*, bool) override { return false; }

    // Reads the lowest byte first, the order Fill32 writes. Both assume four bytes a texel, so
    // they suit 32-bit textures only.
    uint32_t Texel32(int x, int y) const {
        size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
        return uint32_t(m_pixels[at]) | uint32_t(m_pixels[at + 1]) << 8 | uint32_t(m_pixels[at + 2]) << 16 |
               uint32_t(m_pixels[at + 3]) << 24;
    }
    void Fill32(uint32_t texel) {
        for (size_t at = 0; at < m_pixels.size(); at += 4) {
            for (int b = 0; b < 4; ++b) m_pixels[at + b] = static_cast<uint8_t>(texel >> (8 * b));
        }
    }

    std::vector<uint8_t> m_pixels;
    int m_locks = 0;
};
