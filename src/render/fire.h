// "Fire": heat dropped on a band of rows, spread one row further each update, shown through the palette.
#pragma once

#include <vector>

#include "render/texture_effect.h"

class CFire : public CTextureEffect {
public:
    explicit CFire(CTexture* texture);

    void Step(float now) override;
    void Write(const TexelView& view) override;

    const std::vector<uint8_t>& GetField() const { return m_current; }

private:
    void AddHeat(float now);
    void Spread();
    void PreRender(float now);

    int m_power = 10;
    int m_powerHStart = 0;
    int m_powerHeight = 7;
    int m_method = 0;
    int m_srcMethod = 0;
    int m_blurMethod = 0;
    int m_preRenderSteps = 0;

    std::vector<uint8_t> m_current;
    std::vector<uint8_t> m_next;
};
