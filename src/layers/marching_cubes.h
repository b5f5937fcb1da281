// Marching cubes: the triangles an iso-surface makes through one cube, from its eight corner values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/math/vector.h"

// Corners 0 (0,0,0), 1 (1,0,0), 2 (1,1,0), 3 (0,1,0) and 4..7 the same at z = 1; edges 0..3 join
// corners 0-1, 1-2, 2-3, 3-0, edges 4..7 the same on top, edges 8..11 join corner k to k + 4.
// A case sets bit n when corner n is below the threshold.
namespace marching_cubes {

// Up to ten triangles per case, ended by -1.
constexpr int kMaxCaseEntries = 31;
using CaseTriangles = std::array<int8_t, kMaxCaseEntries>;

// Which edges the surface crosses, per case.
const std::array<uint16_t, 256>& EdgeTable();
// The edges of each triangle, three by three, per case.
const std::array<CaseTriangles, 256>& TriangleTable();

// Appends the vertices of the cube's triangles to `out`, whole triangles only, and stops once `out`
// holds `limit` vertices or more. Returns the number of vertices added.
int PolygoniseCube(const std::array<Vector3, 8>& corners, const std::array<float, 8>& values, float threshold,
                   std::vector<Vector3>& out, size_t limit);

}  // namespace marching_cubes
