// Silhouette edges of a mesh, with edges numbered once so that each frame is linear in the faces.
#include "modifiers/silhouette_edges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/meshe.h"

// Finds the outline of a mesh by toggling edges: one shared by two faces turned towards the
// direction cancels out, and one left over is on the outline. Build has to run first, since it
// numbers the undirected edges and sizes the per-face and per-edge arrays that Collect works in.
// Collect refreshes the kept normals, marks the front faces, flips the flags of their edges and
// gathers those still set. The numbering holds only for the face list Build saw, so a changed list
// needs Build again.
void CSilhouetteEdges::Build(const CMeshe& meshe) {
    const size_t faceCount = meshe.faces.size();
    struct Key {
        uint32_t low, high, slot;
    };
    std::vector<Key> keys;
    keys.reserve(faceCount * 3);
    for (size_t f = 0; f < faceCount; ++f) {
        const Face& face = meshe.faces[f];
        for (int e = 0; e < 3; ++e) {
            uint32_t a = face[static_cast<size_t>(e)];
            uint32_t b = face[static_cast<size_t>((e + 1) % 3)];
            keys.push_back({std::min(a, b), std::max(a, b), static_cast<uint32_t>(f * 3 + static_cast<size_t>(e))});
        }
    }
    // Sorting puts the uses of one edge side by side, so equal neighbours share a number. Faces
    // {0,1,2} and {2,1,3} sort to 01, 02, 12, 12, 13, 23, numbered 0, 1, 2, 2, 3, 4, and
    // m_faceEdges becomes {0,2,1,2,3,4}.
    std::sort(keys.begin(), keys.end(),
              [](const Key& x, const Key& y) { return x.low != y.low ? x.low < y.low : x.high < y.high; });
    m_faceEdges.assign(faceCount * 3, 0);
    uint32_t edgeCount = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && (keys[i].low != keys[i - 1].low || keys[i].high != keys[i - 1].high)) ++edgeCount;
        m_faceEdges[keys[i].slot] = edgeCount;
    }
    // The loop ends on the last number, one short of the count; with no faces the count stays 0.
    if (!keys.empty()) ++edgeCount;
    m_state.assign(edgeCount, 0);
    // Emptied so that the next RefreshNormals finds a size mismatch and replaces the zeroed
    // normals.
    m_positions.clear();
    for (std::vector<float>& axis : m_faceNormals) axis.assign(faceCount, 0.0f);
    m_lastDirection.assign(edgeCount, Edge{});
    m_front.assign(faceCount, 0);
    m_edges.clear();
    m_edges.reserve(edgeCount);
}

void CSilhouetteEdges::RefreshNormals(const CMeshe& meshe) {
    const std::vector<RenderVertex>& vertices = meshe.sourceVertices;
    bool moved = m_positions.size() != vertices.size() * 3;
    if (moved) m_positions.resize(vertices.size() * 3);
    float* kept = m_positions.data();
    for (const RenderVertex& v : vertices) {
        if (kept[0] != v.x || kept[1] != v.y || kept[2] != v.z) {
            kept[0] = v.x;
            kept[1] = v.y;
            kept[2] = v.z;
            moved = true;
        }
        kept += 3;
    }
    if (!moved) return;
    const size_t faceCount = std::min(meshe.faces.size(), m_faceNormals[0].size());
    const size_t vertexCount = vertices.size();
    auto position = [this](uint16_t index) {
        const float* p = &m_positions[static_cast<size_t>(index) * 3];
        return Vector3(p[0], p[1], p[2]);
    };
    for (size_t f = 0; f < faceCount; ++f) {
        const Face& face = meshe.faces[f];
        // A face naming a vertex the mesh does not have faces nowhere.
        if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount) {
            // A zero normal would pass the >= 0 test in Collect. NaN fails it, which also keeps
            // indices beyond the vertex array out of the edge list.
            for (std::vector<float>& axis : m_faceNormals) axis[f] = NAN;
            continue;
        }
        Vector3 p0 = position(face[0]);
        // Left at its natural length, because Collect uses only the sign of the dot product.
        Vector3 normal = Cross(position(face[1]) - p0, position(face[2]) - p0);
        m_faceNormals[0][f] = normal.x;
        m_faceNormals[1][f] = normal.y;
        m_faceNormals[2][f] = normal.z;
    }
}

const std::vector<CSilhouetteEdges::Edge>& CSilhouetteEdges::Collect(const CMeshe& meshe, const Vector3& direction) {
    m_edges.clear();
    RefreshNormals(meshe);
    const size_t faceCount = std::min({meshe.faces.size(), m_faceEdges.size() / 3, m_faceNormals[0].size()});
    const float* nx = m_faceNormals[0].data();
    const float* ny = m_faceNormals[1].data();
    const float* nz = m_faceNormals[2].data();
    const float dx = direction.x, dy = direction.y, dz = direction.z;
    uint8_t* front = m_front.data();
    // Written so that a NaN normal is never front-facing.
    for (size_t f = 0; f < faceCount; ++f) front[f] = nx[f] * dx + ny[f] * dy + nz[f] * dz >= 0.0f;
    uint8_t* listed = m_state.data();
    const uint32_t* edgeNumbers = m_faceEdges.data();
    Edge* lastDirection = m_lastDirection.data();
    for (size_t f = 0; f < faceCount; ++f) {
        if (!front[f]) continue;
        const Face& face = meshe.faces[f];
        const uint32_t* numbers = edgeNumbers + f * 3;
        // A second front face on the same edge flips the flag back to 0. The stored direction is
        // then stale, but it is read only where the flag is 1.
        listed[numbers[0]] ^= 1;
        lastDirection[numbers[0]] = {face[0], face[1]};
        listed[numbers[1]] ^= 1;
        lastDirection[numbers[1]] = {face[1], face[2]};
        listed[numbers[2]] ^= 1;
        lastDirection[numbers[2]] = {face[2], face[0]};
    }
    // Edges come out in the order of their numbers; the volume they make is the same in any order.
    const size_t edgeCount = m_state.size();
    for (size_t number = 0; number < edgeCount; number += 8) {
        // Eight at a time: most edges are not on the silhouette.
        uint64_t word = 0;
        // The last block may hold fewer than 8 flags, and copying 8 would read past the array, so
        // it goes straight to the loop.
        if (number + 8 <= edgeCount) {
            std::memcpy(&word, listed + number, 8);
            if (word == 0) continue;
        }
        for (size_t n = number; n < std::min(number + 8, edgeCount); ++n) {
            if (!listed[n]) continue;
            m_edges.push_back(lastDirection[n]);
            // Collect relies on starting with zero flags, so a listed one is cleared on its way
            // out.
            listed[n] = 0;
        }
    }
    return m_edges;
}
