// The module's font: characters 32..126 of a system typeface in one texture atlas, printed as quads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/bitmap_font.h"

class CTexture;

constexpr int kAtlasFirstChar = 32;
constexpr int kAtlasCharCount = 95;  // " " (32) to "~" (126)

// A rendered atlas: brightness per texel and the box of each character in texels.
struct FontAtlasImage {
    int width = 0;
    int height = 0;
    int cellHeight = 0;
    std::vector<uint8_t> brightness;  // width x height, rows packed
    GlyphBox boxes[kAtlasCharCount] = {};
};

// Atlas side for a font size in points: 1024 above 40, 512 above 20, else 256.
int AtlasSizeForPoints(int points);

class CAtlasFont : public CBitmapFont {
public:
    static constexpr int kBold = 1;
    static constexpr int kItalic = 2;

    CAtlasFont(CRenderDevice* device, const char* fileName, const char* typeface, int points, int styleFlags);
    ~CAtlasFont() override;

    void Print(void* target, int x, int y, const char* format, ...) override __attribute__((format(printf, 5, 6)));
    // The atlas is made at construction: there is nothing to read.
    void Load() override {}
    int GetHeight() const override { return m_cellHeight; }

    // Uploads the atlas (white, alpha = brightness in 4 bits); `scale` is atlas size / wanted size.
    void SetAtlas(const FontAtlasImage& atlas, float scale);
    bool HasAtlas() const { return m_texture != nullptr; }

    const char* GetTypeface() const { return m_typeface; }
    int GetPoints() const { return m_points; }
    int GetStyleFlags() const { return m_styleFlags; }
    float GetTextureScale() const { return m_textureScale; }
    // Atlas coordinates (0..1) of a character: left, top, right, bottom.
    const float* GetCharBox(int code) const { return m_charBoxes[code - kAtlasFirstChar]; }

    static constexpr int kBatchChars = 50;

private:
    void DrawText(int x, int y, const char* text);

    char m_typeface[81] = {};
    int m_points = 10;
    int m_styleFlags = 0;
    CTexture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    float m_textureScale = 1.0f;
    int m_cellHeight = 0;
    float m_charBoxes[kAtlasCharCount][4] = {};
};
