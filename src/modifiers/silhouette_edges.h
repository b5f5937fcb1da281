// The silhouette of a mesh as seen from a direction: edges of the faces turned towards it that no
// other such face shares, found per frame without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/math/vector.h"

class CMeshe;

class CSilhouetteEdges {
public:
    using Edge = std::array<uint16_t, 2>;

    // Numbers the mesh's distinct edges once (faces do not change after loading) and reserves room.
    void Build(const CMeshe& meshe);
    // Each face whose normal (cross product of two of its edges) has a non-negative dot product with
    // `direction` toggles its three edges: a listed edge leaves the list, another joins it, keeping
    // the direction of the face that listed it last.
    const std::vector<Edge>& Collect(const CMeshe& meshe, const Vector3& direction);

private:
    // Face normals are kept between frames and worked out again only when a vertex has moved.
    void RefreshNormals(const CMeshe& meshe);

    std::vector<float> m_positions;     // x, y, z per vertex, as the normals were last worked out
    std::vector<float> m_faceNormals[3];  // x, y and z apart, so that the per-frame test runs in vectors
    std::vector<uint32_t> m_faceEdges;  // three edge numbers per face
    std::vector<uint8_t> m_state;       // per edge number: 1 while listed
    std::vector<Edge> m_lastDirection;  // per edge number
    std::vector<uint8_t> m_front;       // per face, this frame
    std::vector<Edge> m_edges;
};
