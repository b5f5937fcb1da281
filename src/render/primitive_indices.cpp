// Rewritten index lists for flat shading, wireframe and point fill.
#include "render/primitive_indices.h"

#include <cstddef>

namespace {

bool IsTriangles(PrimitiveType type) { return type == kTriangleList || type == kTriangleStrip || type == kTriangleFan; }

}  // namespace

bool NeedsRewrite(PrimitiveType type, const PrimitiveRewrite& rewrite) {
    if (!IsTriangles(type)) return false;
    return rewrite.flat || rewrite.fill == kFillWireframe || rewrite.fill == kFillPoint;
}

PrimitiveType RewriteIndices(PrimitiveType type, int first, int count, const uint16_t* indices,
                             const PrimitiveRewrite& rewrite, std::vector<uint32_t>& out) {
    out.clear();
    auto vertex = [&](int i) { return indices ? static_cast<uint32_t>(indices[i]) : static_cast<uint32_t>(first + i); };
    if (rewrite.fill == kFillPoint) {
        out.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) out.push_back(vertex(i));
        return kPointList;
    }
    // Each triangle as (a, b, c) in its drawing order, a being the vertex whose colour flat shading shows.
    auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        if (rewrite.fill == kFillWireframe) {
            if (rewrite.keep && !rewrite.keep(a, b, c)) return;
            out.insert(out.end(), {a, b, b, c, c, a});
        } else if (rewrite.flat) {
            out.insert(out.end(), {b, c, a});  // a cyclic turn keeps the winding
        } else {
            out.insert(out.end(), {a, b, c});
        }
    };
    switch (type) {
    case kTriangleList:
        for (int i = 0; i + 2 < count; i += 3) emit(vertex(i), vertex(i + 1), vertex(i + 2));
        break;
    case kTriangleStrip:
        // Odd triangles of a strip turn the other way: (k + 1, k, k + 2), their first vertex still k.
        for (int k = 0; k + 2 < count; ++k) {
            if (k % 2 == 0)
                emit(vertex(k), vertex(k + 1), vertex(k + 2));
            else
                emit(vertex(k), vertex(k + 2), vertex(k + 1));
        }
        break;
    case kTriangleFan:
        // A fan's triangle k shows the colour of its vertex k + 1.
        for (int k = 0; k + 2 < count; ++k) emit(vertex(k + 1), vertex(k + 2), vertex(0));
        break;
    default: break;
    }
    return rewrite.fill == kFillWireframe ? kLineList : kTriangleList;
}
