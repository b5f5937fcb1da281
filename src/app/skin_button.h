// A button of the skinned startup window: its key colour, its area in the skin and its three images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AdvXMLParser {
class Element;
}

// Inclusive pixel bounds.
struct SkinArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The area painted in `colour` (0x00RRGGBB) in a row-major mapping, by four scans that each take the first
// hit; false unless all four edges were found. For a filled rectangle these are its bounds.
bool FindButtonArea(const std::vector<uint32_t>& mapping, int width, int height, uint32_t colour, SkinArea& area);

// A skin image decoded to 0x00RRGGBB values, top row first.
struct SkinImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Reads a PNG through the file system; the decoder's errors travel as they are.
SkinImage LoadSkinImage(const std::string& name);
// Only the size, without decoding the pixels.
void SkinImageSize(const std::string& name, int& width, int& height);

class CSkinButton {
public:
    // Finds the area of the element's Color in the mapping and loads the Enabled, Disabled and Hover images,
    // which must measure exactly the area. ThrowError with the skin's messages.
    CSkinButton(const std::string& name, const AdvXMLParser::Element& element, const std::vector<uint32_t>& mapping,
                int mappingWidth, int mappingHeight);

    const std::string& GetName() const { return m_name; }
    uint32_t GetColour() const { return m_colour; }
    const SkinArea& GetArea() const { return m_area; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // The outermost pixels of the area do not count.
    bool Hit(int x, int y) const;

    bool IsSelected() const { return m_released == 0; }
    void Select() { m_released = 0; }
    void Release() { m_released = 1; }
    bool IsHover() const { return m_hover != 0; }
    void SetHover(bool hover) { m_hover = hover ? 1 : 0; }

    // Selected: Enabled; else hovered: Hover; else Disabled.
    const SkinImage& CurrentImage() const;
    // Copies the current image into a 0x00RRGGBB picture at the button's place.
    void Draw(std::vector<uint32_t>& picture, int pictureWidth, int pictureHeight) const;

private:
    std::string m_name;
    uint32_t m_colour = 0;
    SkinArea m_area;
    int m_width = 0;
    int m_height = 0;
    int m_released = 1;
    int m_hover = 0;
    SkinImage m_enabled;
    SkinImage m_disabled;
    SkinImage m_hoverImage;
};
