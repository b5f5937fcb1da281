// Axis-aligned boxes: the extent of a mesh, and of a mesh carried by a matrix.
#pragma once

#include <array>

#include "base/math/matrix.h"
#include "base/math/vector.h"

struct BoundingBox {
    Vector3 min{1e30f, 1e30f, 1e30f};
    Vector3 max{-1e30f, -1e30f, -1e30f};

    // True until the first point is added.
    bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void Extend(const Vector3& point);
    Vector3 Center() const { return (min + max) * 0.5f; }
    Vector3 Size() const { return max - min; }
    // The eight corners, bit 0 choosing max x, bit 1 max y, bit 2 max z.
    std::array<Vector3, 8> Corners() const;
    // The box around the eight corners carried by m.
    BoundingBox Transformed(const Matrix16& m) const;
    bool Contains(const Vector3& point) const;
};
