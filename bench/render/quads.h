// The quads the render benchmarks draw: 10 000 small textured quads in a 100 x 100 grid, four vertices each.
#pragma once

#include <cstdint>
#include <vector>

#include "render/device_types.h"

namespace bench {

// Lays the vertices out in one array in triangle-strip order, so quad q starts at index q * 4 and
// can be drawn alone.
constexpr int kQuads = 10000;

inline std::vector<RenderVertex> MakeQuads() {
    std::vector<RenderVertex> vertices(static_cast<size_t>(kQuads) * 4);
    for (int q = 0; q < kQuads; ++q) {
        // Quad 250 starts at x 0, y -0.48; quads 0.02 wide on a 0.01 step overlap.
        float x = static_cast<float>(q % 100) / 100.0f - 0.5f, y = static_cast<float>(q / 100) / 100.0f - 0.5f;
        float xs[4] = {x, x + 0.02f, x, x + 0.02f}, ys[4] = {y + 0.02f, y + 0.02f, y, y};
        for (int i = 0; i < 4; ++i) {
            RenderVertex& v = vertices[static_cast<size_t>(q) * 4 + i];
            v = RenderVertex{};
            v.x = xs[i];
            v.y = ys[i];
            v.nz = -1;
            // The product wraps at 32 bits before the shift, which clears the top byte for full
            // alpha.
            v.diffuse = 0xFF000000u | static_cast<uint32_t>(q * 2654435761u >> 8);
            v.u0 = static_cast<float>(i & 1);
            v.v0 = static_cast<float>(i >> 1);
        }
    }
    return vertices;
}

}  // namespace bench
