// The font interface the device's font cache hands out, and the engine's bitmap-font format.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class CRenderDevice;
class CSurface2D;

// Pixel box of one glyph in a font image.
struct GlyphBox {
    int32_t x, y, width, height;
};

constexpr int kBitmapGlyphCount = 94;  // "!" (33) to "~" (126)
// Glyphs are separated by this colour (0x00RRGGBB) in bitmap-font images: pure magenta.
constexpr uint32_t kDefaultFontMarker = 0x00FF00FF;

// Finds the glyph height and the 94 glyph boxes of a bitmap-font image (0x00RRGGBB pixels, rows packed).
// Raises the font's user errors for an image that is not a font; never reads outside the image.
int ParseBitmapFont(const uint32_t* pixels, int width, int height, uint32_t marker, const char* fileName,
                    GlyphBox boxes[kBitmapGlyphCount]);

// Base of every font. The module's system-typeface font builds on it.
class CBitmapFont {
public:
    CBitmapFont(CRenderDevice* device, const char* fileName);

    /* 0 */ virtual ~CBitmapFont();
    // Draws the formatted text with its top-left corner at pixel (x, y); target is unused.
    /* 1 */ virtual void Print(void* target, int x, int y, const char* format, ...) __attribute__((format(printf, 5, 6)));
    // Reads the font image named at construction.
    /* 2 */ virtual void Load();
    virtual int GetHeight() const { return m_height; }

    const std::string& GetFileName() const { return m_fileName; }
    const GlyphBox& GetGlyph(int index) const { return m_glyphs[index]; }

protected:
    // Formats into the shared print buffer.
    static const char* FormatText(const char* format, va_list arguments);
    // Copies the boxes of the text's characters from the image onto the back buffer.
    void CopyGlyphs(int x, int y, const char* text);

    GlyphBox m_glyphs[kBitmapGlyphCount] = {};
    CRenderDevice* m_device;
    std::string m_fileName;
    CSurface2D* m_image = nullptr;
    int32_t m_spacing = 0;
    int32_t m_height = 0;
    uint32_t m_markerColor = kDefaultFontMarker;
};
