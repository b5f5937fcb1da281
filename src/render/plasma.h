// "Plasma": four moving windows into two precomputed distance tables, summed into palette indices.
#pragma once

#include <vector>

#include "render/texture_effect.h"

class CPlasma : public CTextureEffect {
public:
    // Raises "Invalid Texture for Plasma" for a texture without pixels.
    explicit CPlasma(CTexture* texture);

    void Step(float now) override;
    void Write(const TexelView& view) override;

    // The palette index of every pixel of the last step, row by row.
    const std::vector<uint8_t>& GetIndices() const { return m_indices; }

private:
    std::vector<uint8_t> m_distance;  // D1: 2W x 2H
    std::vector<uint8_t> m_wave;      // D2: 2W x 2H
    std::vector<uint8_t> m_indices;   // W x H
};
