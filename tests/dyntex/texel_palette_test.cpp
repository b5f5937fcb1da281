// Palette entries in each pixel format, gradients, the built-in palette and palette texts.
#include "render/texel_palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"

namespace {

std::vector<std::string> g_lines;
void Capture(void*, const char* text) { g_lines.emplace_back(text); }

TEST(TexelPaletteTest, EntriesArePackedInTheTexturesFormat) {
    struct Case {
        TexelFormat format;
        uint32_t expected;
    } cases[] = {
        {TexelFormat::Argb8888, 0x80FF4010},
        {TexelFormat::Argb4444, 0x8F41},
        {TexelFormat::Rgb565, 0xFA02},
        {TexelFormat::Argb1555, 0xFD02},
    };
    for (const Case& c : cases) {
        CTexelPalette palette(c.format);
        palette.SetPaletteEntry(9, 0x80, 0xFF, 0x40, 0x10);
        EXPECT_EQ(palette[9], c.expected) << static_cast<int>(c.format);
    }
    EXPECT_EQ(ChooseTexelFormat(32, true, 0xF800), TexelFormat::Argb8888);
    EXPECT_EQ(ChooseTexelFormat(16, true, 0xF800), TexelFormat::Argb4444);
    EXPECT_EQ(ChooseTexelFormat(16, false, 0xF800), TexelFormat::Rgb565);
    EXPECT_EQ(ChooseTexelFormat(16, false, 0x7C00), TexelFormat::Argb1555);
}

TEST(TexelPaletteTest, PaletteTexts) {
    struct Case {
        const char* text;
        int index;
        uint32_t expected;
    } cases[] = {
        // Four numbers are alpha, red, green, blue: a grey ramp gives entry i = (i, i, i, i).
        {"0=0,0,0,0;255=255,255,255,255", 0, 0x00000000},
        {"0=0,0,0,0;255=255,255,255,255", 77, 0x4D4D4D4D},
        {"0=0,0,0,0;255=255,255,255,255", 255, 0xFFFFFFFF},
        // Three numbers are red, green, blue with alpha 0.
        {"0=255,0,0;100=0,0,255", 50, 0x007F007F},
        // Gradients are truncated per component, falling ones too.
        {"10=0,0,0,0;13=0,100,0,10", 11, 0x00210003},
        {"0=0,200,0,0;3=0,0,0,0", 1, 0x00850000},
        // Several stops join one after the other.
        {"0=0,0,0,0;128=255,255,255,255;255=0,0,0,0", 128, 0xFFFFFFFF},
        {"0=0,0,0,0;128=255,255,255,255;255=0,0,0,0", 255, 0x00000000},
        {" 0 = 1 , 2 , 3 ; 255=1,2,3 ", 40, 0x00010203},
    };
    for (const Case& c : cases) {
        CTexelPalette palette;
        palette.SetPaletteText(c.text);
        EXPECT_EQ(palette[c.index], c.expected) << c.text << " at " << c.index;
    }
}

TEST(TexelPaletteTest, BuiltInPaletteStops) {
    CTexelPalette palette;
    palette.SetBuiltIn();
    EXPECT_EQ(palette[0], 0x00000000u);
    EXPECT_EQ(palette[7], 0x09090909u);  // 7 x 20 / 15 = 9.33
    EXPECT_EQ(palette[15], 0x14141414u);
    EXPECT_EQ(palette[31], 0xC8C80000u);
    EXPECT_EQ(palette[47], 0xFCFCA000u);
    EXPECT_EQ(palette[63], 0xFCFCFC50u);
    EXPECT_EQ(palette[255], 0xFCFCFCFCu);
}

TEST(TexelPaletteTest, MalformedEntriesAreSkippedWithAWarning) {
    g_lines.clear();
    SetLogSink(Capture, nullptr);
    CTexelPalette palette;
    palette.SetPaletteText("0=0,0,0,0;300=1,2,3;-4=1,2,3;x;7=1,2;9=1,2,3,4,5;;255=255,255,255,255;");
    SetLogSink(nullptr, nullptr);
    // The bad entries leave the ramp between the good ones intact, and nothing outside 0..255 is touched.
    EXPECT_EQ(palette[77], 0x4D4D4D4Du);
    EXPECT_EQ(g_lines.size(), 5u);
    for (const std::string& line : g_lines) EXPECT_EQ(line.rfind("Warning : ", 0), 0u) << line;
}

}  // namespace
