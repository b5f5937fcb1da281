// The derived marching-cubes tables: every case closes its surface, and neighbouring cubes meet without holes.
#include "layers/marching_cubes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using namespace marching_cubes;

namespace {

// Checks the marching-cubes tables on their own, then the meshes made from them. The tables are
// first tested case by case for agreement with each other. A sphere is then polygonised cube by
// cube into one shared vertex list, whose triangle edges are counted to show there is no hole. A
// single cube with alternating corners finally tests the vertex limit.
TEST(MarchingCubesTest, TablesUseOnlyCrossedEdgesAndCornerCasesStayEmpty) {
    EXPECT_EQ(EdgeTable()[0], 0);
    EXPECT_EQ(EdgeTable()[255], 0);
    EXPECT_EQ(TriangleTable()[0][0], -1);
    EXPECT_EQ(EdgeTable()[1], (1 << 0) | (1 << 3) | (1 << 8));  // corner 0 alone: one triangle
    EXPECT_EQ(TriangleTable()[1][3], -1);
    for (int c = 0; c < 256; ++c) {
        // 255 - c flips every corner, as 1 becomes 254; swapping inside and outside leaves the
        // same edges crossed.
        EXPECT_EQ(EdgeTable()[c], EdgeTable()[255 - c]) << c;
        int entries = 0;
        // The bound comes first, so a row without a closing -1 is not read past its end.
        while (entries < kMaxCaseEntries && TriangleTable()[c][entries] >= 0) {
            EXPECT_TRUE(EdgeTable()[c] & (1 << TriangleTable()[c][entries])) << c;
            ++entries;
        }
        EXPECT_EQ(entries % 3, 0) << c;
        EXPECT_LE(entries, 3 * 10) << c;
    }
}

TEST(MarchingCubesTest, ASphereThroughAGridIsClosed) {
    constexpr int kCells = 8;
    std::vector<Vector3> vertices;
    // Positive inside the sphere, zero on it. It spans 0.9 to 7.3 in x and stays inside the 0 to 8
    // grid on all axes, so the border cuts no hole.
    auto field = [](const Vector3& p) { return 3.2f - Length(p - Vector3(4.1f, 3.9f, 4.05f)); };
    for (int z = 0; z < kCells; ++z)
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                const Vector3 low(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
                const std::array<Vector3, 8> corners = {low,
                                                        low + Vector3(1, 0, 0),
                                                        low + Vector3(1, 1, 0),
                                                        low + Vector3(0, 1, 0),
                                                        low + Vector3(0, 0, 1),
                                                        low + Vector3(1, 0, 1),
                                                        low + Vector3(1, 1, 1),
                                                        low + Vector3(0, 1, 1)};
                std::array<float, 8> values;
                for (int n = 0; n < 8; ++n) values[n] = field(corners[n]);
                PolygoniseCube(corners, values, 0.0f, vertices, 1u << 20);
            }
    ASSERT_GT(vertices.size(), 100u);
    using Key = std::tuple<long, long, long>;
    // Neighbouring cubes may compute a shared point with slightly different rounding; whole
    // thousandths give both the same key.
    auto key = [](const Vector3& p) { return Key(std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)); };
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t t = 0; t < vertices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            Key a = key(vertices[t + k]), b = key(vertices[t + (k + 1) % 3]);
            // A sliver's side can shrink to one key and is no edge.
            if (a == b) continue;
            // Two triangles may walk their common edge in opposite directions; sorted ends count
            // as one.
            if (b < a) std::swap(a, b);
            ++edges[{a, b}];
        }
        EXPECT_NEAR(Length(vertices[t] - Vector3(4.1f, 3.9f, 4.05f)), 3.2f, 0.05f);
    }
    for (const auto& [edge, count] : edges) ASSERT_EQ(count, 2);
}

TEST(MarchingCubesTest, PolygonisingStopsAtTheLimitWithWholeTriangles) {
    const std::array<Vector3, 8> corners = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
                                            Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 1, 1), Vector3(0, 1, 1)};
    const std::array<float, 8> checker = {0, 1, 0, 1, 1, 0, 1, 0};  // every edge crossed
    std::vector<Vector3> out(5);
    // The limit is tested between triangles: 5 is below 7, so three vertices go in, and 8 stops
    // it.
    EXPECT_EQ(PolygoniseCube(corners, checker, 0.5f, out, 7), 3);
    EXPECT_EQ(out.size(), 8u);
    out.clear();
    EXPECT_EQ(PolygoniseCube(corners, checker, 0.5f, out, 1000), 12);
    EXPECT_NEAR(out[0].x + out[0].y + out[0].z, 0.5f, 1e-6f);  // midpoints of the edges
}

}  // namespace
