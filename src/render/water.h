// "Water": drops fall on a height field that ripples and damps; heights are shown through the palette.
#pragma once

#include <string>
#include <vector>

#include "render/texture_effect.h"

class CWater : public CTextureEffect {
public:
    explicit CWater(CTexture* texture);

    void Step(float now) override;
    void Write(const TexelView& view) override;

    int GetDropsMade() const { return m_dropsMade; }
    const std::vector<int>& GetHeights() const { return m_current; }

private:
    void Drop();
    void Ripple();
    void LoadDropImage();
    void ParseRestrictDrop();

    int m_density = 120;
    int m_dropCount = -1;
    float m_dropInterval = 5.0f;
    std::string m_dropTexture;
    std::string m_restrictDrop;
    bool m_waterSaturate = false;

    // Bounds of a drop's position; -1 leaves a bound open.
    int m_minX = -1, m_maxX = -1, m_minY = -1, m_maxY = -1;
    std::vector<uint8_t> m_dropImage;  // first byte of each drop pixel
    int m_dropWidth = 0;
    int m_dropHeight = 0;

    float m_lastDrop = 0.0f;
    int m_dropsMade = 0;
    std::vector<int> m_previous;
    std::vector<int> m_current;
};
