// Bitmap fonts: glyph boxes found from marker pixels in an image, printed by copying the boxes.
#include "render/bitmap_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "render/device.h"
#include "resources/image_loaders.h"

// The marker colour carries the whole layout: the first marker down column 0 gives the glyph
// height, and markers along the top pixel row of each band end the glyphs. With a height of 12,
// bands start at rows 0, 13 and 26, one separator row apart. Boxes are filled in character order,
// so an error partway leaves the earlier ones already written.
int ParseBitmapFont(const uint32_t* pixels, int width, int height, uint32_t marker, const char* fileName,
                    GlyphBox boxes[kBitmapGlyphCount]) {
    // The top byte is masked off here and in the marker, so alpha cannot decide a match.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x] & 0x00FFFFFFu; };
    marker &= 0x00FFFFFFu;
    int glyphHeight = 0;
    for (int y = 0; y < height && width > 0; ++y) {
        if (at(0, y) == marker) {
            glyphHeight = y;
            break;
        }
    }
    // Zero covers both a missing marker and one at the very first pixel.
    if (glyphHeight <= 0) ThrowUserError("Error loading font from file [%s] (Can't find height of font)\n", fileName);

    int glyph = 0;
    for (int top = 0; glyph < kBitmapGlyphCount; top += glyphHeight + 1) {
        // A row that would reach below the image cannot hold glyphs.
        if (top + glyphHeight > height) ThrowUserError("Malformed font for file [%s] (at char %d)", fileName, glyph);
        int inRow = 0;
        int x = 0;
        while (glyph < kBitmapGlyphCount) {
            int end = x;
            while (end < width && at(end, top) != marker) ++end;
            // A marker straight after the previous one closes the row; a run that reaches the
            // right edge without a marker is not counted as a glyph.
            if (end == x || end >= width) break;
            boxes[glyph++] = {x, top, end - x, glyphHeight};
            ++inRow;
            x = end + 1;
        }
        // The band that completes the set is exempt from the multiple-of-16 rule below: at 16 per
        // band, 94 glyphs make five full bands and one of 14.
        if (glyph == kBitmapGlyphCount) break;
        if (inRow == 0 || inRow % 16 != 0) ThrowUserError("Malformed font for file [%s] (at char %d)", fileName, glyph);
    }
    return glyphHeight;
}

CBitmapFont::CBitmapFont(CRenderDevice* device, const char* fileName)
    : m_device(device), m_fileName(fileName ? fileName : "") {}

// The surface goes back to the device that created it, so the device must outlive the font.
CBitmapFont::~CBitmapFont() {
    if (m_image && m_device) m_device->DeleteSurface2D(m_image);
}

// Parsing comes before the device is touched: a font without a device still gets its boxes and
// height, and a malformed image raises its error while an earlier surface is still in place.
void CBitmapFont::Load() {
    ImageLoader loader = FindImageLoader(m_fileName);
    if (!loader) {
        size_t dot = m_fileName.find_last_of('.');
        std::string extension = dot == std::string::npos ? std::string() : m_fileName.substr(dot + 1);
        ThrowUserError("LoadGFX : Unable to load file [%s], unsupported file type [%s]", m_fileName.c_str(),
                       extension.c_str());
    }
    std::vector<unsigned char> bytes;
    int width = 0, height = 0;
    loader(m_fileName, bytes, width, height);
    if (width <= 0 || height <= 0 || bytes.size() < static_cast<size_t>(width) * height * 3)
        ThrowUserError("Error loading font from file [%s] (Can't find height of font)\n", m_fileName.c_str());
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The third byte of each triple becomes red and the first blue, which gives the 0x00RRGGBB
        // order the marker is compared in.
        pixels[i] = uint32_t(bytes[i * 3 + 2]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3];
    }
    m_height = ParseBitmapFont(pixels.data(), width, height, m_markerColor, m_fileName.c_str(), m_glyphs);

    if (!m_device) return;
    if (m_image) m_device->DeleteSurface2D(m_image);
    m_image = m_device->CreateSurface2D();
    if (!m_image) return;
    m_image->Create(width, height);
    int pitch = 0;
    auto* target = static_cast<uint8_t*>(m_image->Lock(&pitch));
    if (!target) return;
    const bool wide = m_image->GetBits() != 16;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = target + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            if (wide) {
                uint32_t value = 0xFF000000u | pixel;
                std::memcpy(row + x * 4, &value, 4);
            } else {
                // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 31, 32 and
                // 8, packed as 0xFC08.
                uint16_t value = static_cast<uint16_t>(((pixel >> 19) & 0x1F) << 11 | ((pixel >> 10) & 0x3F) << 5 |
                                                       ((pixel >> 3) & 0x1F));
                std::memcpy(row + x * 2, &value, 2);
            }
        }
    }
    m_image->Unlock();
}

// The result lives in one static buffer, so it holds only until the next call and must not be
// shared between threads. Longer text is cut to 2047 characters; a null format gives an empty
// string.
const char* CBitmapFont::FormatText(const char* format, va_list arguments) {
    static char buffer[2048];
    buffer[0] = '\0';
    if (format) std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    return buffer;
}

void CBitmapFont::Print(void* target, int x, int y, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatText(format, arguments);
    va_end(arguments);
    CopyGlyphs(x, y, text);
}

void CBitmapFont::CopyGlyphs(int x, int y, const char* text) {
    if (!m_device || !m_image || !*text) return;
    const int bytesPerPixel = m_image->GetBits() == 16 ? 2 : 4;
    // Rows are copied as raw bytes, so nothing is printed when the pixel sizes differ. A device
    // depth of 0 skips this test.
    if (m_device->GetBits() != 0 && (m_device->GetBits() == 16 ? 2 : 4) != bytesPerPixel) return;
    int imagePitch = 0;
    auto* image = static_cast<const uint8_t*>(m_image->Lock(&imagePitch));
    if (!image) return;
    int screenPitch = 0;
    auto* screen = static_cast<uint8_t*>(m_device->LockBackBuffer(&screenPitch));
    if (screen) {
        const int screenWidth = m_device->GetWidth();
        const int screenHeight = m_device->GetHeight();
        for (const char* c = text; *c; ++c) {
            unsigned char code = static_cast<unsigned char>(*c);
            // "!" maps to box 0 and "A" (65) to box 32. Space and newline both take the last box,
            // so a newline advances along the line instead of starting a new one. Codes without a
            // box are skipped and take no width.
            int index = code == ' ' || code == '\n' ? kBitmapGlyphCount - 1 : code - 33;
            if (index < 0 || index >= kBitmapGlyphCount) continue;
            const GlyphBox& box = m_glyphs[index];
            // Only the part of the box that lands on the screen is copied.
            int left = std::max(0, -x), right = std::min(box.width, screenWidth - x);
            // At x = -3 a box 8 wide copies its columns 3 to 7, landing at screen column 0.
            int first = std::max(0, -y), last = std::min(box.height, screenHeight - y);
            for (int row = first; row < last && left < right; ++row) {
                std::memcpy(screen + static_cast<ptrdiff_t>(y + row) * screenPitch + (x + left) * bytesPerPixel,
                            image + static_cast<ptrdiff_t>(box.y + row) * imagePitch + (box.x + left) * bytesPerPixel,
                            static_cast<size_t>(right - left) * bytesPerPixel);
            }
            x += box.width + m_spacing;
        }
        m_device->UnlockBackBuffer();
    }
    m_image->Unlock();
}
