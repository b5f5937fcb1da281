// The fire effect's heat source, spreading and palette writing.
#include "render/fire.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "base/math/constants.h"
#include "base/random.h"

// Simulates fire as one heat byte per texel and draws it through a palette. A step adds random
// heat to a band of rows in m_current, spreads it into m_next one row further down, then copies
// m_next back as the start of the next step. Write turns m_next into texels, so it shows the
// result of the latest step. Both fields are sized here from the texture and start cold.
CFire::CFire(CTexture* texture) : CTextureEffect(texture) {
    BindParam("Power", ParamType::Int, &m_power);
    BindParam("PowerHStart", ParamType::Int, &m_powerHStart);
    BindParam("PowerHeight", ParamType::Int, &m_powerHeight);
    BindParam("Method", ParamType::Int, &m_method);
    BindParam("SrcMethod", ParamType::Int, &m_srcMethod);
    BindParam("BlurMethod", ParamType::Int, &m_blurMethod);
    BindParam("PreRenderSteps", ParamType::Int, &m_preRenderSteps, [this](float now) { PreRender(now); });
    size_t size = static_cast<size_t>(std::max(m_width, 0)) * static_cast<size_t>(std::max(m_height, 0));
    m_current.assign(size, 0);
    m_next.assign(size, 0);
    m_palette.SetBuiltIn();
}

void CFire::PreRender(float now) {
    // Each step gets the same time, so the time-driven waves stand still during the run and only
    // the random draws differ.
    for (int i = 0; i < m_preRenderSteps; ++i) Step(now);
    if (m_preRenderSteps > 0) WriteTexture();
}

void CFire::Step(float now) {
    // Spreading needs a cell with neighbours on both sides, and the random column below needs
    // width - 2 to be positive.
    if (m_width < 3 || m_height < 3) return;
    AddHeat(now);
    Spread();
    // A copy, not a swap: Write still reads m_next, and the cells Spread never fills (rows 0 and
    // 1, the first and last columns) go back to 0 in m_current.
    m_current = m_next;
}

void CFire::AddHeat(float now) {
    const int width = m_width;
    const int height = m_height;
    // A band taller than the texture starts at the top; rows past the bottom are left out.
    m_powerHStart = std::max(0, std::min(m_powerHStart, height - m_powerHeight));
    const int firstRow = m_powerHStart;
    // With height 64, a band of 8 starting at 60 is moved to 56 and ends at row 63; a band of 80
    // covers rows 0 to 63.
    const int lastRow = std::min(m_powerHStart + m_powerHeight, height) - 1;
    if (m_srcMethod == 1) {
        for (int row = firstRow; row <= lastRow; ++row) {
            uint8_t* line = &m_current[static_cast<size_t>(row) * width];
            for (int x = 0; x < width; ++x) {
                int level = CRandom::Int(255);
                int phase = CRandom::Int(4);
                float wave = std::sin(static_cast<float>(phase) + std::sin(4.0f * now) +
                                      static_cast<float>(x) / static_cast<float>(width) * kPi);
                // The wave is mapped from -1..1 to 0..1, so it can only lower the random level: at
                // wave 0, 200 becomes 100.
                line[x] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(level) * (wave * 0.5f + 0.5f)));
            }
        }
        return;
    }
    for (int i = 0; i < m_power; ++i) {
        for (int row = firstRow; row <= lastRow; ++row) {
            // For a draw of 0 to width - 3, x lies in 1 to width - 2, which keeps the three-cell
            // write below inside the row.
            int x = CRandom::Int(width - 2) + 1;
            int v = CRandom::Int(256);
            float angle = static_cast<float>(x) / static_cast<float>(width) * kPi;
            float heat = static_cast<float>(v);
            // The angle runs from 0 to pi across the row. Method 1 is hottest at the sides and
            // cold in the middle, method 3 the reverse with a fresh draw in place of v. Method 2
            // equals method 1 at time 0, then its pattern drifts sideways. Other values keep v as
            // drawn.
            switch (m_method) {
                case 1: heat = static_cast<float>(v) * std::fabs(std::cos(angle)); break;
                case 2: heat = static_cast<float>(v) * std::fabs(std::sin(now + angle - kPi / 2.0f)); break;
                case 3: heat = static_cast<float>(CRandom::Int(256)) * std::sin(angle); break;
                default: break;
            }
            uint8_t value = static_cast<uint8_t>(static_cast<int>(std::lround(heat)));
            uint8_t* line = &m_current[static_cast<size_t>(row) * width];
            line[x - 1] = value;
            line[x] = value;
            line[x + 1] = value;
        }
    }
}

void CFire::Spread() {
    const int width = m_width;
    const int height = m_height;
    for (int y = 1; y <= height - 2; ++y) {
        const uint8_t* above = &m_current[static_cast<size_t>(y - 1) * width];
        const uint8_t* line = &m_current[static_cast<size_t>(y) * width];
        const uint8_t* below = &m_current[static_cast<size_t>(y + 1) * width];
        // The average taken around row y lands in row y + 1, which moves the heat down one row per
        // step.
        uint8_t* out = &m_next[static_cast<size_t>(y + 1) * width];
        if (m_blurMethod == 1) {
            for (int x = 1; x <= width - 2; ++x) {
                // Four neighbours of 255 sum to 1020, which shifts back to 255, so the byte cannot
                // overflow.
                out[x] = static_cast<uint8_t>((below[x] + above[x] + line[x - 1] + line[x + 1]) >> 2);
            }
        } else {
            for (int x = 1; x <= width - 2; ++x) {
                int sum = above[x - 1] + above[x] + above[x + 1] + line[x - 1] + line[x + 1] + below[x - 1] +
                          below[x] + below[x + 1];
                // The centre cell is left out. The shift rounds down, so a sum of 7 becomes 0 and
                // faint heat dies out.
                out[x] = static_cast<uint8_t>(sum >> 3);
            }
        }
    }
}

void CFire::Write(const TexelView& view) {
    const TexelFormat format = view.format;
    const uint32_t alphaMask = AlphaMask(format);
    uint32_t takeMask = (m_affectColor ? ~alphaMask : 0u) | (m_affectAlpha ? alphaMask : 0u);
    // Inverting the alpha mask also sets the upper 16 bits, which the other formats do not use.
    if (format != TexelFormat::Argb8888) takeMask &= 0xFFFFu;
    const uint32_t* palette = m_palette.Entries();
    const int width = std::min(view.width, m_width);
    const int height = std::min(view.height, m_height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* field = &m_next[static_cast<size_t>(y) * m_width];
        // When every bit comes from the palette, the old texel need not be read and the row is
        // written directly.
        if (format == TexelFormat::Argb8888 && !m_srcSatAlpha && takeMask == 0xFFFFFFFFu) {
            uint32_t* row = reinterpret_cast<uint32_t*>(view.pixels + static_cast<ptrdiff_t>(y) * view.pitch);
            for (int x = 0; x < width; ++x) row[x] = palette[field[x]];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t entry = palette[field[x]];
            uint32_t texel = view.Get(x, y);
            if (m_srcSatAlpha) {
                texel = SaturateAlpha(texel, entry, static_cast<size_t>(y) * m_width + x);
            } else {
                // Bits outside the mask keep the texture's own value; with colour and alpha both
                // unaffected, the texel goes back unchanged.
                texel = (texel & ~takeMask) | (entry & takeMask);
            }
            view.Set(x, y, texel);
        }
    }
}
