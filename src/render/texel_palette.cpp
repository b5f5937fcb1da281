// Palette entries, gradients and palette text of the procedural textures.
#include "render/texel_palette.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/log.h"

// Builds a 256-entry table of texels packed in one pixel format, so a colour lookup needs no
// conversion. The format comes from ChooseTexelFormat, where a depth other than 16 means 32-bit
// and an alpha map outranks the display mask. Gradients, the built-in colours and palette text all
// end in SetPaletteEntry, the one place that checks the index and packs the channels. Later writes
// replace earlier ones, and entries not written keep their old value.
TexelFormat ChooseTexelFormat(int bits, bool hasAlphaMap, uint32_t displayRedMask) {
    if (bits != 16) return TexelFormat::Argb8888;
    if (hasAlphaMap) return TexelFormat::Argb4444;
    return displayRedMask == 0xF800 ? TexelFormat::Rgb565 : TexelFormat::Argb1555;
}

uint32_t AlphaMask(TexelFormat format) {
    switch (format) {
        case TexelFormat::Argb8888: return 0xFF000000u;
        case TexelFormat::Argb4444: return 0xF000u;
        case TexelFormat::Argb1555: return 0x8000u;
        case TexelFormat::Rgb565: return 0;
    }
    return 0;
}

CTexelPalette::CTexelPalette(TexelFormat format) : m_format(format) {}

void CTexelPalette::SetPaletteEntry(int index, int alpha, int red, int green, int blue) {
    if (index < 0 || index > 255) return;
    // Masking wraps rather than clamps: 256 becomes 0 and -1 becomes 255. It also keeps a channel
    // from spilling into its neighbour when shifted.
    uint32_t a = static_cast<uint32_t>(alpha) & 0xFF;
    uint32_t r = static_cast<uint32_t>(red) & 0xFF;
    uint32_t g = static_cast<uint32_t>(green) & 0xFF;
    uint32_t b = static_cast<uint32_t>(blue) & 0xFF;
    uint32_t entry = 0;
    switch (m_format) {
        case TexelFormat::Argb8888: entry = a << 24 | r << 16 | g << 8 | b; break;
        case TexelFormat::Argb4444: entry = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4); break;
        // Alpha is dropped and green keeps six bits: red 252, green 160, blue 0 become 31, 40 and
        // 0, packed as 0xFD00.
        case TexelFormat::Rgb565: entry = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
        case TexelFormat::Argb1555: entry = 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
    }
    m_entries[static_cast<size_t>(index)] = entry;
}

void CTexelPalette::SetPaletteGradient(int index0, PaletteColor color0, int index1, PaletteColor color1) {
    SetPaletteEntry(index0, color0.alpha, color0.red, color0.green, color0.blue);
    SetPaletteEntry(index1, color1.alpha, color1.red, color1.green, color1.blue);
    int span = index1 - index0;
    // Linear blend, truncated to an integer. From red 20 at index 15 to red 200 at index 31 the
    // span is 16, so i = 8 gives 20 + 8 * 180 / 16 = 110.
    auto step = [span](int from, int to, int i) {
        return static_cast<int>(static_cast<float>(from) +
                                static_cast<float>(i) * static_cast<float>(to - from) / static_cast<float>(span));
    };
    // Both ends are already written, so only the entries between them are filled. A span of 1 or
    // less skips the loop, which also avoids dividing by zero.
    for (int i = 1; i < span; ++i) {
        SetPaletteEntry(index0 + i, step(color0.alpha, color1.alpha, i), step(color0.red, color1.red, i),
                        step(color0.green, color1.green, i), step(color0.blue, color1.blue, i));
    }
}

// The stops ascend from 0 to 255, so the five gradients between them replace the whole palette.
void CTexelPalette::SetBuiltIn() {
    const struct {
        int index;
        PaletteColor color;
    } stops[] = {{0, {0, 0, 0, 0}},         {15, {20, 20, 20, 20}},     {31, {200, 200, 0, 0}},
                 {47, {252, 252, 160, 0}},  {63, {252, 252, 252, 80}}, {255, {252, 252, 252, 252}}};
    for (size_t i = 0; i + 1 < std::size(stops); ++i) {
        SetPaletteGradient(stops[i].index, stops[i].color, stops[i + 1].index, stops[i + 1].color);
    }
}

namespace {

bool ParseInteger(const char*& cursor, long& value) {
    char* end = nullptr;
    // strtol does not clear errno on success, so an ERANGE left by an earlier call would reject a
    // good number.
    errno = 0;
    value = std::strtol(cursor, &end, 10);
    if (end == cursor || errno == ERANGE) return false;
    cursor = end;
    return true;
}

void SkipBlanks(const char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n') ++cursor;
}

// One "index=a,r,g,b" or "index=r,g,b" entry; false when it is not one.
bool ParseEntry(const std::string& text, int& index, PaletteColor& color) {
    const char* cursor = text.c_str();
    long value = 0;
    if (!ParseInteger(cursor, value) || value < 0 || value > 255) return false;
    index = static_cast<int>(value);
    SkipBlanks(cursor);
    if (*cursor++ != '=') return false;
    long numbers[4] = {};
    int count = 0;
    for (;;) {
        // The count is tested first, so a fifth number is refused before it could be stored past
        // the array. A trailing comma fails too, because a number must follow it.
        if (count == 4 || !ParseInteger(cursor, numbers[count])) return false;
        // Channels saturate here, so 300 becomes 255 instead of wrapping to 44 in SetPaletteEntry.
        // An index out of range rejects the entry instead.
        numbers[count] = std::clamp(numbers[count], 0L, 255L);
        ++count;
        SkipBlanks(cursor);
        if (*cursor == ',') {
            ++cursor;
            continue;
        }
        break;
    }
    if (*cursor != '\0') return false;
    if (count == 4) {
        color = {int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3])};
    } else if (count == 3) {
        color = {0, int(numbers[0]), int(numbers[1]), int(numbers[2])};
    } else {
        return false;
    }
    return true;
}

}  // namespace

void CTexelPalette::SetPaletteText(const std::string& text) {
    struct Stop {
        int index;
        PaletteColor color;
    };
    std::vector<Stop> stops;
    size_t start = 0;
    // When start equals the size, the last piece is empty and find returns npos; start then moves
    // past the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        Stop stop{};
        if (!ParseEntry(entry, stop.index, stop.color)) {
            LogPrint("Warning : Palette entry [%s] ignored (expected index=a,r,g,b or index=r,g,b, index 0 to 255)",
                     entry.c_str());
            continue;
        }
        stops.push_back(stop);
    }
    if (stops.size() == 1) SetPaletteEntry(stops[0].index, stops[0].color.alpha, stops[0].color.red,
                                           stops[0].color.green, stops[0].color.blue);
    // Stops are joined in text order, not sorted: a pair whose index falls gets its two ends but
    // no blend between them.
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        SetPaletteGradient(stops[i].index, stops[i].color, stops[i + 1].index, stops[i + 1].color);
    }
}
