// The 256-entry colour palette of a procedural texture, prebuilt in the texture's pixel format.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Pixel layouts a procedural texture can be written in.
enum class TexelFormat {
    Argb8888,  // 32 bits
    Argb4444,  // 16 bits, textures with an alpha map
    Rgb565,    // 16 bits, display red mask 0xF800
    Argb1555,  // 16 bits otherwise, top bit always set
};

// Picks the layout from the texture's depth, whether it has an alpha map and the display's red mask.
TexelFormat ChooseTexelFormat(int bits, bool hasAlphaMap, uint32_t displayRedMask);

inline int TexelSize(TexelFormat format) { return format == TexelFormat::Argb8888 ? 4 : 2; }
// Bits of a texel that hold its alpha (0 for a format without alpha).
uint32_t AlphaMask(TexelFormat format);
// The texel's alpha in the format's own units (top byte, top nibble or top bit; 0 without alpha).
inline uint32_t AlphaOf(TexelFormat format, uint32_t texel) {
    switch (format) {
        case TexelFormat::Argb8888: return texel >> 24;
        case TexelFormat::Argb4444: return (texel >> 12) & 0xF;
        case TexelFormat::Argb1555: return (texel >> 15) & 0x1;
        case TexelFormat::Rgb565: return 0;
    }
    return 0;
}
// The texel with its alpha bits replaced by `alpha` in the format's own units.
inline uint32_t WithAlpha(TexelFormat format, uint32_t texel, uint32_t alpha) {
    switch (format) {
        case TexelFormat::Argb8888: return (texel & 0x00FFFFFFu) | (alpha << 24);
        case TexelFormat::Argb4444: return (texel & 0x0FFFu) | ((alpha & 0xF) << 12);
        case TexelFormat::Argb1555: return (texel & 0x7FFFu) | ((alpha & 0x1) << 15);
        case TexelFormat::Rgb565: return texel;
    }
    return texel;
}

struct PaletteColor {
    int alpha = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
};

class CTexelPalette {
public:
    explicit CTexelPalette(TexelFormat format = TexelFormat::Argb8888);

    void SetPaletteEntry(int index, int alpha, int red, int green, int blue);
    void SetPaletteGradient(int index0, PaletteColor color0, int index1, PaletteColor color1);
    // "index=a,r,g,b;index=r,g,b;..." joined by gradients; malformed entries are skipped with a warning.
    void SetPaletteText(const std::string& text);
    void SetBuiltIn();

    TexelFormat GetFormat() const { return m_format; }
    uint32_t operator[](int index) const { return m_entries[static_cast<uint8_t>(index)]; }
    const uint32_t* Entries() const { return m_entries.data(); }

private:
    TexelFormat m_format;
    std::array<uint32_t, 256> m_entries{};
};
