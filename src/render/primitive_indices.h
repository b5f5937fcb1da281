// Index lists that draw a primitive the way the classic device shades or fills it on an API that only
// draws solid triangles with the last vertex's flat colour (OpenGL ES).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render/device_types.h"

struct PrimitiveRewrite {
    bool flat = false;             // flat shading takes the colour of each triangle's first vertex
    FillMode fill = kFillSolid;    // wireframe: the triangles' edges; point: their vertices
    // Wireframe only: whether a triangle (its vertices in winding order) is drawn; culling decides it, as
    // lines are never culled. Empty keeps every triangle.
    std::function<bool(uint32_t, uint32_t, uint32_t)> keep;
};

// Whether a primitive of this type under these settings needs a rewritten index list.
bool NeedsRewrite(PrimitiveType type, const PrimitiveRewrite& rewrite);

// The index list (into the same vertices) and the primitive type that draw `count` vertices of `type`,
// read through `indices` when given, else first .. first + count - 1. Triangles come out as a list with
// each one's first vertex moved last (winding kept) when flat; wireframe gives each triangle's three
// edges as a line list; point fill gives the vertices as points.
PrimitiveType RewriteIndices(PrimitiveType type, int first, int count, const uint16_t* indices,
                             const PrimitiveRewrite& rewrite, std::vector<uint32_t>& out);
