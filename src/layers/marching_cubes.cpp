// Marching cubes: the triangles an iso-surface makes through one cube, from its eight corner values.
#include "layers/marching_cubes.h"

#include <cmath>

namespace marching_cubes {

namespace {

constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Each face's corners in turn around it.
constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

int EdgeBetween(int a, int b) {
    for (int e = 0; e < 12; ++e)
        if ((kEdgeCorners[e][0] == a && kEdgeCorners[e][1] == b) || (kEdgeCorners[e][0] == b && kEdgeCorners[e][1] == a))
            return e;
    return -1;
}

// The tables are derived rather than typed in: on every face the crossed edges are paired into
// segments, the segments close into loops around the cube, and each loop is cut into a fan. A face
// whose diagonal corners agree (two pairs of crossings) always cuts off its corners below the
// threshold, so two cubes sharing that face agree on it and the surface has no holes.
struct Tables {
    std::array<uint16_t, 256> edges{};
    std::array<CaseTriangles, 256> triangles{};

    Tables() {
        for (int c = 0; c < 256; ++c) {
            auto below = [c](int corner) { return (c >> corner) & 1; };
            int links[12][2];
            int linkCount[12] = {};
            auto link = [&](int a, int b) {
                links[a][linkCount[a]++] = b;
                links[b][linkCount[b]++] = a;
            };
            for (const auto& face : kFaces) {
                int faceEdges[4];
                int crossed = 0;
                for (int k = 0; k < 4; ++k) {
                    faceEdges[k] = EdgeBetween(face[k], face[(k + 1) % 4]);
                    if (below(face[k]) != below(face[(k + 1) % 4])) ++crossed;
                }
                if (crossed == 2) {
                    int first = -1;
                    for (int k = 0; k < 4; ++k) {
                        if (below(face[k]) == below(face[(k + 1) % 4])) continue;
                        if (first < 0) first = faceEdges[k];
                        else link(first, faceEdges[k]);
                    }
                } else if (crossed == 4) {
                    // Edge k leaves corner k; corner k sits between edges k - 1 and k.
                    if (below(face[0])) {
                        link(faceEdges[3], faceEdges[0]);
                        link(faceEdges[1], faceEdges[2]);
                    } else {
                        link(faceEdges[0], faceEdges[1]);
                        link(faceEdges[2], faceEdges[3]);
                    }
                }
            }
            uint16_t mask = 0;
            for (int e = 0; e < 12; ++e)
                if (linkCount[e]) mask |= static_cast<uint16_t>(1u << e);
            edges[c] = mask;
            triangles[c].fill(-1);
            bool visited[12] = {};
            int written = 0;
            for (int start = 0; start < 12; ++start) {
                if (!linkCount[start] || visited[start]) continue;
                int loop[12];
                int length = 0;
                int previous = -1, current = start;
                while (!visited[current]) {
                    visited[current] = true;
                    loop[length++] = current;
                    int next = links[current][0] != previous ? links[current][0] : links[current][1];
                    previous = current;
                    current = next;
                }
                for (int k = 1; k + 1 < length; ++k) {
                    triangles[c][written++] = static_cast<int8_t>(loop[0]);
                    triangles[c][written++] = static_cast<int8_t>(loop[k]);
                    triangles[c][written++] = static_cast<int8_t>(loop[k + 1]);
                }
            }
        }
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

Vector3 EdgeVertex(float threshold, const Vector3& p1, const Vector3& p2, float s1, float s2) {
    constexpr float kClose = 0.00001f;
    if (std::fabs(threshold - s1) < kClose) return p1;
    if (std::fabs(threshold - s2) < kClose) return p2;
    if (std::fabs(s1 - s2) < kClose) return p1;
    return p1 + (p2 - p1) * ((threshold - s1) / (s2 - s1));
}

}  // namespace

const std::array<uint16_t, 256>& EdgeTable() { return GetTables().edges; }
const std::array<CaseTriangles, 256>& TriangleTable() { return GetTables().triangles; }

int PolygoniseCube(const std::array<Vector3, 8>& corners, const std::array<float, 8>& values, float threshold,
                   std::vector<Vector3>& out, size_t limit) {
    int index = 0;
    for (int n = 0; n < 8; ++n)
        if (values[n] < threshold) index |= 1 << n;
    const uint16_t crossed = EdgeTable()[index];
    if (!crossed) return 0;
    Vector3 edgeVertices[12];
    for (int e = 0; e < 12; ++e) {
        if (!(crossed & (1u << e))) continue;
        const int a = kEdgeCorners[e][0], b = kEdgeCorners[e][1];
        edgeVertices[e] = EdgeVertex(threshold, corners[a], corners[b], values[a], values[b]);
    }
    const CaseTriangles& triangles = TriangleTable()[index];
    int added = 0;
    for (int k = 0; k + 2 < kMaxCaseEntries && triangles[k] >= 0 && out.size() < limit; k += 3) {
        for (int j = 0; j < 3; ++j) out.push_back(edgeVertices[triangles[k + j]]);
        added += 3;
    }
    return added;
}

}  // namespace marching_cubes
