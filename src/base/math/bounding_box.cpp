// Axis-aligned box growth, corners and transformation.
#include "base/math/bounding_box.h"

#include <algorithm>

// Grows, transforms and tests boxes. A new box is inside out (min 1e30, max -1e30), so the first
// point extended becomes both corners.
void BoundingBox::Extend(const Vector3& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

std::array<Vector3, 8> BoundingBox::Corners() const {
    std::array<Vector3, 8> corners;
    // For example, i = 5 has bits 0 and 2 set: max x, min y, max z.
    for (int i = 0; i < 8; ++i)
        corners[static_cast<size_t>(i)] = {i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z};
    return corners;
}

BoundingBox BoundingBox::Transformed(const Matrix16& m) const {
    BoundingBox out;
    // Without this the 1e30 corners would turn an empty box into a huge one.
    if (IsEmpty()) return out;
    for (const Vector3& corner : Corners()) out.Extend(TransformPoint(m, corner));
    return out;
}

bool BoundingBox::Contains(const Vector3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}
