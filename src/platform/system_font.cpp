// Glyph atlases of system typefaces: fontconfig picks the file, FreeType draws the glyphs.
#include "platform/system_font.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/log.h"
#include "render/device.h"

namespace {

// Screen resolution the point sizes are measured against.
constexpr int kPixelsPerInch = 96;

#ifdef __EMSCRIPTEN__
// The web player carries the typefaces "Arial" maps to on Linux (Liberation Sans) in its /fonts folder; every
// family name falls back to them, as fontconfig's matching does.
bool FindTypefaceFile(const char*, int styleFlags, std::string& file, int& index) {
    bool bold = (styleFlags & CAtlasFont::kBold) != 0;
    bool italic = (styleFlags & CAtlasFont::kItalic) != 0;
    // Both flags together give "BoldItalic", so the file is /fonts/LiberationSans-BoldItalic.ttf.
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    file = std::string("/fonts/LiberationSans-") + style + ".ttf";
    index = 0;
    return access(file.c_str(), R_OK) == 0;
}
#else
// Asks fontconfig for the nearest match, so a family that is not installed normally yields a
// substitute rather than a failure. The configuration, the pattern and the match belong to this
// function and are released before it returns.
bool FindTypefaceFile(const char* typeface, int styleFlags, std::string& file, int& index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(typeface));
    FcPatternAddInteger(pattern, FC_WEIGHT, (styleFlags & CAtlasFont::kBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (styleFlags & CAtlasFont::kItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases,
    // the second fills in properties the pattern leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The path belongs to the match, so it is copied before the match is destroyed.
            file = reinterpret_cast<const char*>(path);
            // A collection file holds several faces. Index 0 stands when the match names none.
            index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}
#endif

// Draws one rendered glyph with its origin on the baseline at (penX, baseline), keeping the brighter texel.
void Blit(const FT_Bitmap& bitmap, int left, int top, FontAtlasImage& atlas) {
    // Here left and top are the atlas position of the bitmap's upper left corner, which the caller
    // has already worked out from pen and baseline. Texels outside the atlas are skipped, since a
    // glyph may reach beyond its advance.
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        int y = top + static_cast<int>(row);
        if (y < 0 || y >= atlas.height) continue;
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            int x = left + static_cast<int>(column);
            if (x < 0 || x >= atlas.width) continue;
            // Monochrome bitmaps hold eight pixels a byte, highest bit first: column 10 is bit 5
            // of byte 1. They become 0 or 255; other bitmaps are taken as one byte a pixel.
            uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((source[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0)
                                : source[column];
            uint8_t& texel = atlas.brightness[static_cast<size_t>(y) * atlas.width + x];
            // Taking the maximum keeps a neighbour's overlapping edge from being erased by the
            // dark part of this glyph.
            texel = std::max(texel, value);
        }
    }
}

}  // namespace

// The atlas is changed only once the face is loaded and sized, so a false return leaves it as it
// was. A true return does not promise every character: some may have failed to load or found no
// room.
bool RenderFontAtlas(const char* typeface, int pixelHeight, int styleFlags, int atlasWidth, int atlasHeight,
                     FontAtlasImage& atlas) {
    if (!typeface || pixelHeight <= 0 || atlasWidth <= 0 || atlasHeight <= 0) return false;
    std::string file;
    int faceIndex = 0;
    if (!FindTypefaceFile(typeface, styleFlags, file, faceIndex)) return false;

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool done = false;
    if (FT_New_Face(library, file.c_str(), faceIndex, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixelHeight) == 0) {
        atlas.width = atlasWidth;
        atlas.height = atlasHeight;
        atlas.brightness.assign(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
        // Metrics are in 1/64 pixel. Both ends are rounded outwards so that the cell encloses
        // them: an ascender of 905 becomes 15, a descender of -200 becomes -4, and the cell is 19
        // high.
        const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int descender = static_cast<int>(face->size->metrics.descender >> 6);  // negative
        atlas.cellHeight = ascender - descender;
        int x = 0, y = 0;
        for (int code = kAtlasFirstChar; code < kAtlasFirstChar + kAtlasCharCount; ++code) {
            int advance = 0;
            bool rendered = FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0;
            // Rounded to the nearest pixel: 362/64 is about 5.66 and gives 6. A character that
            // fails to load keeps an advance of 0 and gets a box without width.
            if (rendered) advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
            // The gap counts as part of the character. In an atlas 256 wide, an advance of 6 still
            // fits at x = 249 but starts a new row at x = 250.
            if (x + advance + 1 > atlasWidth) {
                x = 0;
                y += atlas.cellHeight + 1;
            }
            // Characters past the bottom of the atlas keep an empty box.
            if (y + atlas.cellHeight <= atlasHeight) {
                // bitmap_top counts upwards from the baseline, which lies ascender pixels below
                // the cell's top, hence the subtraction.
                if (rendered) Blit(face->glyph->bitmap, x + face->glyph->bitmap_left, y + ascender - face->glyph->bitmap_top, atlas);
                atlas.boxes[code - kAtlasFirstChar] = {x, y, advance, atlas.cellHeight};
            }
            x += advance + 1;
        }
        done = true;
    }
    // The face must go before the library that owns it; it is still null when the file could not
    // be opened.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return done;
}

// Returns a font object even when rendering fails; it then has no atlas set.
CAtlasFont* CreateSystemFont(CRenderDevice* device, const char* fileName) {
    auto* font = new CAtlasFont(device, fileName, "Arial", 10, 0);
    const int wanted = AtlasSizeForPoints(font->GetPoints());
    int size = wanted;
    float scale = 1.0f;
    // A limit of 0, as without a device, means the wanted size is used.
    const int largest = device ? device->GetMaxTextureSize() : 0;
    if (largest > 0 && largest < wanted) {
        size = largest;
        scale = static_cast<float>(largest) / static_cast<float>(wanted);
    }
    // A point is 1/72 inch, so 10 points give 13.33, cut to 13 pixels. If the atlas has to shrink
    // to half, the scale of 0.5 gives 6 pixels, and SetAtlas receives the scale as well.
    const int pixelHeight = font->GetPoints() * kPixelsPerInch * scale / 72;
    FontAtlasImage atlas;
    if (RenderFontAtlas(font->GetTypeface(), pixelHeight, font->GetStyleFlags(), size, size, atlas)) {
        font->SetAtlas(atlas, scale);
    } else {
        LogPrint("Warning : Unable to render the font [%s], text will not be shown", font->GetTypeface());
    }
    return font;
}
