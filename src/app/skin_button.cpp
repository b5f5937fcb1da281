// A button of the skinned startup window: its key colour, its area in the skin and its three images.
#include "app/skin_button.h"

#include <cstdio>
#include <limits>

#include "base/error.h"
#include "resources/png_decoder.h"
#include "resources/xml_document.h"

namespace {
// One of the four scans: the outer loop walks columns (byColumn) or rows from the first, the inner loop walks
// the other axis forwards or backwards; the edge is the inner coordinate of the first pixel of the colour.
bool ScanEdge(const std::vector<uint32_t>& mapping, int width, int height, uint32_t colour, bool byColumn,
              bool backwards, int& edge) {
    // By column, a 4x3 mapping has x 0 to 3 outside and y 0 to 2 inside; backwards starts each
    // column at y 2.
    int outerCount = byColumn ? width : height;
    int innerCount = byColumn ? height : width;
    for (int outer = 0; outer < outerCount; ++outer) {
        for (int step = 0; step < innerCount; ++step) {
            int inner = backwards ? innerCount - 1 - step : step;
            int x = byColumn ? outer : inner;
            int y = byColumn ? inner : outer;
            if (mapping[static_cast<size_t>(y) * static_cast<size_t>(width) + x] == colour) {
                // Written only on a hit, so a colour that is missing leaves the caller's value
                // alone.
                edge = inner;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

bool FindButtonArea(const std::vector<uint32_t>& mapping, int width, int height, uint32_t colour, SkinArea& area) {
    // The scans index the mapping without further checks, so it must hold at least width x height
    // values.
    if (width <= 0 || height <= 0 || mapping.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    int found = 0;
    // Top and bottom come from the leftmost column with the colour, left and right from the
    // topmost row with it. If only (0,5) and (1,2) are painted, top and bottom are both 5 and left
    // and right both 1, so a button should be a filled rectangle.
    found += ScanEdge(mapping, width, height, colour, true, false, area.top);
    found += ScanEdge(mapping, width, height, colour, true, true, area.bottom);
    found += ScanEdge(mapping, width, height, colour, false, false, area.left);
    found += ScanEdge(mapping, width, height, colour, false, true, area.right);
    // Each scan covers the whole mapping, so the count is either 0 or 4.
    return found == 4;
}

void SkinImageSize(const std::string& name, int& width, int& height) {
    CPngDecoder decoder(false);
    decoder.PngInfo(name, width, height);
}

SkinImage LoadSkinImage(const std::string& name) {
    SkinImage image;
    CPngDecoder decoder(false);
    decoder.PngInfo(name, image.width, image.height);
    // Must come before the casts below, which would turn a negative size into a huge count.
    if (image.width <= 0 || image.height <= 0) ThrowError("Error : [%s] has no pixels", name.c_str());
    size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // Keeps count * 3 from wrapping round to a buffer smaller than the picture.
    if (count > std::numeric_limits<size_t>::max() / 3) ThrowError("Error : [%s] is too large", name.c_str());
    std::vector<unsigned char> rgb(count * 3);
    decoder.PngRead(name, rgb.data(), rgb.size());
    image.pixels.resize(count);
    // Bytes 12, 34, 56 (hex) become 0x00123456. The top byte stays zero, so key colours can be
    // compared as whole values.
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
    return image;
}

namespace {
// Compares the size before decoding any pixels. The exact match matters because Draw walks the
// image with the button's width and height, not the image's own.
SkinImage LoadButtonImage(const std::string& name, int width, int height) {
    int fileWidth = 0, fileHeight = 0;
    SkinImageSize(name, fileWidth, fileHeight);
    if (fileWidth != width || fileHeight != height) {
        ThrowError("Error : ButtonGFX [%s] has not a correct size (is %dx%d, should be %dx%d)", name.c_str(), fileWidth,
                   fileHeight, width, height);
    }
    return LoadSkinImage(name);
}
}  // namespace

CSkinButton::CSkinButton(const std::string& name, const AdvXMLParser::Element& element,
                         const std::vector<uint32_t>& mapping, int mappingWidth, int mappingHeight)
    : m_name(name) {
    unsigned colour = 0;
    // Hexadecimal, with or without 0x. Text that does not parse counts as 0, which is black, and
    // the button is then looked for in the black pixels of the mapping.
    if (std::sscanf(element.FindAttribute("Color").GetValue().c_str(), "%x", &colour) != 1) colour = 0;
    m_colour = colour;
    if (!FindButtonArea(mapping, mappingWidth, mappingHeight, m_colour, m_area)) {
        ThrowError("Could not find rectangle coordinates for button [%s], color: 0x%08X", m_name.c_str(), m_colour);
    }
    // The bounds are inclusive: left 10 and right 19 give a width of 10.
    m_width = m_area.right - m_area.left + 1;
    m_height = m_area.bottom - m_area.top + 1;
    m_enabled = LoadButtonImage(element.FindAttribute("Enabled").GetValue(), m_width, m_height);
    m_disabled = LoadButtonImage(element.FindAttribute("Disabled").GetValue(), m_width, m_height);
    m_hoverImage = LoadButtonImage(element.FindAttribute("Hover").GetValue(), m_width, m_height);
}

bool CSkinButton::Hit(int x, int y) const {
    // An area from 10 to 19 is hit from 11 to 18; one only two pixels wide or high can never be
    // hit.
    return m_area.left < x && x < m_area.right && m_area.top < y && y < m_area.bottom;
}

const SkinImage& CSkinButton::CurrentImage() const {
    // Selection is tested first, so a selected button does not change under the mouse.
    if (IsSelected()) return m_enabled;
    return IsHover() ? m_hoverImage : m_disabled;
}

// Clips pixel by pixel against the picture, so a button partly outside is drawn as far as it fits.
// Pixels are copied opaquely, whatever their colour.
void CSkinButton::Draw(std::vector<uint32_t>& picture, int pictureWidth, int pictureHeight) const {
    const SkinImage& image = CurrentImage();
    for (int y = 0; y < m_height; ++y) {
        int row = m_area.top + y;
        if (row < 0 || row >= pictureHeight) continue;
        for (int x = 0; x < m_width; ++x) {
            int column = m_area.left + x;
            if (column < 0 || column >= pictureWidth) continue;
            picture[static_cast<size_t>(row) * pictureWidth + column] = image.pixels[static_cast<size_t>(y) * m_width + x];
        }
    }
}
