// Index lists that give flat shading, wireframe and point fill on an API that shades with each triangle's
// last vertex and has no polygon mode.
#include "render/primitive_indices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Indices = std::vector<uint32_t>;

TEST(PrimitiveIndices, FlatTrianglesEndWithTheVertexWhoseColourTheyShow) {
    struct Case {
        const char* what;
        PrimitiveType type;
        int count;
        Indices expected;
    } cases[] = {
        // Each triangle turned so that its first vertex comes last, winding kept.
        {"list", kTriangleList, 6, {1, 2, 0, 4, 5, 3}},
        // Strip triangles: (0 1 2), then (1 0 2) turning the other way, whose first vertex is 1.
        {"strip", kTriangleStrip, 4, {1, 2, 0, 3, 2, 1}},
        // Fan triangle k shows its vertex k + 1.
        {"fan", kTriangleFan, 4, {2, 0, 1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        PrimitiveRewrite rewrite;
        rewrite.flat = true;
        ASSERT_TRUE(NeedsRewrite(c.type, rewrite));
        Indices out;
        EXPECT_EQ(RewriteIndices(c.type, 0, c.count, nullptr, rewrite, out), kTriangleList) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
    // Lines and points are never rewritten; solid Gouraud triangles neither.
    EXPECT_FALSE(NeedsRewrite(kLineStrip, PrimitiveRewrite{true, kFillWireframe, {}}));
    EXPECT_FALSE(NeedsRewrite(kTriangleStrip, PrimitiveRewrite{}));
}

TEST(PrimitiveIndices, WireframeGivesEdgesOfTheKeptFacesAndPointFillTheVertices) {
    const uint16_t quad[6] = {7, 8, 9, 9, 8, 10};
    PrimitiveRewrite rewrite;
    rewrite.fill = kFillWireframe;
    Indices out;
    EXPECT_EQ(RewriteIndices(kTriangleList, 0, 6, quad, rewrite, out), kLineList);
    EXPECT_EQ(out, (Indices{7, 8, 8, 9, 9, 7, 9, 8, 8, 10, 10, 9}));
    // The faces culling would drop give no edges.
    rewrite.keep = [](uint32_t a, uint32_t, uint32_t) { return a != 9; };
    RewriteIndices(kTriangleList, 0, 6, quad, rewrite, out);
    EXPECT_EQ(out, (Indices{7, 8, 8, 9, 9, 7}));
    rewrite.fill = kFillPoint;
    EXPECT_EQ(RewriteIndices(kTriangleStrip, 3, 4, nullptr, rewrite, out), kPointList);
    EXPECT_EQ(out, (Indices{3, 4, 5, 6}));
}

}  // namespace
