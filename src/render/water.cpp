// The water effect: drops, the ripple step and palette writing.
#include "render/water.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "base/log.h"
#include "base/random.h"
#include "render/texture.h"

// Simulates ripples on a grid of integer heights, one cell per texel, and colours them through the
// palette. Step may add a drop to m_current and then lets Ripple compute the next heights into
// m_previous and swap the two buffers, so m_current is always the newest state and the one Write
// shows. Both buffers are sized here from the texture, with negative sizes taken as 0. The two
// text parameters pass LoadDropImage and ParseRestrictDrop as change callbacks, which turn them
// into the image and bounds used by Drop.
CWater::CWater(CTexture* texture) : CTextureEffect(texture) {
    BindParam("Density", ParamType::Int, &m_density);
    BindParam("DropCount", ParamType::Int, &m_dropCount);
    BindParam("DropInterval", ParamType::Float, &m_dropInterval);
    BindParam("DropTexture", ParamType::String, &m_dropTexture, [this](float) { LoadDropImage(); });
    BindParam("RestrictDrop", ParamType::String, &m_restrictDrop, [this](float) { ParseRestrictDrop(); });
    BindParam("WaterSaturate", ParamType::Bool, &m_waterSaturate);
    size_t size = static_cast<size_t>(std::max(m_width, 0)) * static_cast<size_t>(std::max(m_height, 0));
    m_previous.assign(size, 0);
    m_current.assign(size, 0);
    // Unlike Fire and Plasma, Water starts with an empty (transparent black) palette: shows give it one.
}

// The old image is cleared first, so an empty name or a failed load leaves Drop with its plain
// five-cell shape.
void CWater::LoadDropImage() {
    m_dropImage.clear();
    m_dropWidth = m_dropHeight = 0;
    if (m_dropTexture.empty() || !m_texture) return;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    // The size test guards the copy below, which reads three bytes per pixel.
    if (!m_texture->LoadGFX(m_dropTexture.c_str(), pixels, width, height) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * height * 3) {
        LogPrint("Warning : Water drop image [%s] could not be loaded, plain drops are used", m_dropTexture.c_str());
        return;
    }
    m_dropWidth = width;
    m_dropHeight = height;
    m_dropImage.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < m_dropImage.size(); ++i) m_dropImage[i] = pixels[i * 3];
}

// Reads "10;50;20;60" as x from 10 to 50 and y from 20 to 60. With fewer than four numbers the
// earlier bounds stay as they were.
void CWater::ParseRestrictDrop() {
    int values[4];
    int count = 0;
    const char* cursor = m_restrictDrop.c_str();
    while (count < 4) {
        char* end = nullptr;
        long value = std::strtol(cursor, &end, 10);
        if (end == cursor) break;
        // Anything below -1 becomes -1, an open bound. The upper limit keeps huge numbers from
        // overflowing int here and when Drop adds rows and columns to them.
        values[count++] = static_cast<int>(std::clamp(value, -1L, 1L << 24));
        cursor = end;
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        if (*cursor != ';') break;
        ++cursor;
    }
    if (count < 4) return;
    m_minX = values[0];
    m_maxX = values[1];
    m_minY = values[2];
    m_maxY = values[3];
}

// A field narrower or lower than 3 has no inner cells, which both Drop and Ripple depend on.
void CWater::Step(float now) {
    if (m_width < 3 || m_height < 3) return;
    // A negative count drops forever, 0 never, and a positive one counts down to 0. At most one
    // drop falls per step, however late the step comes.
    if (now - m_lastDrop > m_dropInterval && m_dropCount != 0) {
        m_lastDrop = now;
        if (m_dropCount > 0) --m_dropCount;
        // Dropping before the ripple lets the new heights spread within the same step.
        Drop();
    }
    Ripple();
}

void CWater::Drop() {
    ++m_dropsMade;
    const int width = m_width;
    const int height = m_height;
    auto cell = [&](int x, int y) -> int& { return m_current[static_cast<size_t>(y) * width + x]; };
    if (m_dropImage.empty()) {
        // The shape reaches one cell right, up and down, so x and y must lie between 1 and the
        // size minus 2.
        int x = CRandom::Int(width - 2) + 1;
        int y = CRandom::Int(height - 2) + 1;
        cell(x, y) = 255;
        cell(x + 1, y) = 255;
        cell(x + 1, y - 1) = 255;
        cell(x + 1, y + 1) = 255;
        cell(x, y - 1) = 255;
        return;
    }
    // A drop image as large as the texture (or larger) has no room to move: it lands at 1, 1.
    int x = width > m_dropWidth ? CRandom::Int(width - m_dropWidth) + 1 : 1;
    int y = height > m_dropHeight ? CRandom::Int(height - m_dropHeight) + 1 : 1;
    // The bounds limit the image's top left corner, not its whole area. The maximum is applied
    // last and wins if the two are reversed.
    if (m_minX != -1 && x <= m_minX) x = m_minX;
    if (m_maxX != -1 && x >= m_maxX) x = m_maxX;
    if (m_minY != -1 && y <= m_minY) y = m_minY;
    if (m_maxY != -1 && y >= m_maxY) y = m_maxY;
    // The parts of the image that fall outside the field are left out.
    for (int row = 0; row < m_dropHeight; ++row) {
        int fieldY = y + row;
        if (fieldY < 0 || fieldY >= height) continue;
        for (int column = 0; column < m_dropWidth; ++column) {
            int fieldX = x + column;
            if (fieldX < 0 || fieldX >= width) continue;
            // Image bytes are halved, so 255 gives height 127, and they replace the old heights
            // rather than adding to them.
            cell(fieldX, fieldY) = m_dropImage[static_cast<size_t>(row) * m_dropWidth + column] >> 1;
        }
    }
}

// Each inner cell becomes a quarter of its eight neighbours' sum minus its own height two states
// ago. That older height is read from m_previous just before being overwritten, so no third buffer
// is needed. Border cells are read but not changed.
void CWater::Ripple() {
    const int width = m_width;
    const int height = m_height;
    // Wraps the shift into 0..31, as larger or negative shifts are undefined: 120 gives 24 and -1
    // gives 31.
    const int shift = ((m_density % 32) + 32) % 32;
    const bool saturate = m_waterSaturate;
    for (int y = 1; y <= height - 2; ++y) {
        const int* above = &m_current[static_cast<size_t>(y - 1) * width];
        const int* line = &m_current[static_cast<size_t>(y) * width];
        const int* below = &m_current[static_cast<size_t>(y + 1) * width];
        int* out = &m_previous[static_cast<size_t>(y) * width];
        // Separate loops so that each one stays branch-free.
        if (saturate) {
            for (int x = 1; x <= width - 2; ++x) {
                int sum = above[x - 1] + above[x] + above[x + 1] + line[x - 1] + line[x + 1] + below[x - 1] +
                          below[x] + below[x + 1];
                int value = (sum >> 2) - out[x];
                // Caps the peaks in place of damping, so density has no effect in this mode.
                out[x] = value > 200 ? 254 : value;
            }
        } else {
            for (int x = 1; x <= width - 2; ++x) {
                int sum = above[x - 1] + above[x] + above[x + 1] + line[x - 1] + line[x + 1] + below[x - 1] +
                          below[x] + below[x + 1];
                int value = (sum >> 2) - out[x];
                // A small shift damps strongly: with shift 4, 160 becomes 150, and with shift 0
                // every height becomes 0.
                out[x] = value - (value >> shift);
            }
        }
    }
    m_previous.swap(m_current);
}

namespace {
// |height| mod 255, also for the most negative height.
inline uint32_t PaletteIndex(int height) {
    // Branch-free: the signs of a rippling field are as good as random.
    uint32_t sign = static_cast<uint32_t>(height >> 31);
    // For negative heights sign is all ones, so this negates in unsigned arithmetic: -5 gives 5,
    // and the lowest int gives 2147483648 without overflow.
    uint32_t magnitude = (static_cast<uint32_t>(height) ^ sign) - sign;
    return magnitude % 255u;
}
}  // namespace

// Covers only the area shared by the view and the field.
void CWater::Write(const TexelView& view) {
    const uint32_t* palette = m_palette.Entries();
    const int fieldWidth = m_width;
    const int width = std::min(view.width, m_width);
    const int height = std::min(view.height, m_height);
    const int* field = m_current.data();
    // Heights are nearly always small: their texels come from a table, the others from the division.
    constexpr int kNear = 2048;
    // Filled on each call, so it follows palette changes; slot 0 is height -2048.
    uint32_t nearTexels[2 * kNear];
    for (int h = -kNear; h < kNear; ++h) nearTexels[h + kNear] = palette[PaletteIndex(h)];
    for (int y = 0; y < height; ++y) {
        const int* heights = field + static_cast<size_t>(y) * fieldWidth;
        if (!m_srcSatAlpha && view.format == TexelFormat::Argb8888) {
            uint32_t* row = reinterpret_cast<uint32_t*>(view.pixels + static_cast<ptrdiff_t>(y) * view.pitch);
            for (int x = 0; x < width; ++x) {
                int h = heights[x];
                // One unsigned comparison tests both ends: -3000 wraps to a huge value and takes
                // the division.
                row[x] = static_cast<unsigned>(h + kNear) < 2u * kNear ? nearTexels[h + kNear] : palette[PaletteIndex(h)];
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t entry = palette[PaletteIndex(heights[x])];
            if (m_srcSatAlpha) {
                // Needs the texel already in the view, which is why this mode cannot use the
                // direct row writes above.
                view.Set(x, y, SaturateAlpha(view.Get(x, y), entry, static_cast<size_t>(y) * fieldWidth + x));
            } else {
                view.Set(x, y, entry);
            }
        }
    }
}
