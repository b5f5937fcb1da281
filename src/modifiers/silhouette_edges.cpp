// Silhouette edges of a mesh, with edges numbered once so that each frame is linear in the faces.
#include "modifiers/silhouette_edges.h"

#include <algorithm>

#include "scene/meshe.h"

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
    std::sort(keys.begin(), keys.end(),
              [](const Key& x, const Key& y) { return x.low != y.low ? x.low < y.low : x.high < y.high; });
    m_faceEdges.assign(faceCount * 3, 0);
    uint32_t edgeCount = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && (keys[i].low != keys[i - 1].low || keys[i].high != keys[i - 1].high)) ++edgeCount;
        m_faceEdges[keys[i].slot] = edgeCount;
    }
    if (!keys.empty()) ++edgeCount;
    m_state.assign(edgeCount, 0);
    m_lastDirection.assign(edgeCount, Edge{});
    m_touched.clear();
    m_touched.reserve(edgeCount);
    m_edges.clear();
    m_edges.reserve(edgeCount);
}

const std::vector<CSilhouetteEdges::Edge>& CSilhouetteEdges::Collect(const CMeshe& meshe, const Vector3& direction) {
    m_touched.clear();
    m_edges.clear();
    const std::vector<RenderVertex>& vertices = meshe.sourceVertices;
    const size_t faceCount = std::min(meshe.faces.size(), m_faceEdges.size() / 3);
    auto position = [&](uint16_t index) {
        const RenderVertex& v = vertices[index];
        return Vector3(v.x, v.y, v.z);
    };
    for (size_t f = 0; f < faceCount; ++f) {
        const Face& face = meshe.faces[f];
        if (face[0] >= vertices.size() || face[1] >= vertices.size() || face[2] >= vertices.size()) continue;
        Vector3 p0 = position(face[0]);
        Vector3 normal = Cross(position(face[1]) - p0, position(face[2]) - p0);
        if (Dot(normal, direction) < 0.0f) continue;
        for (size_t e = 0; e < 3; ++e) {
            uint32_t number = m_faceEdges[f * 3 + e];
            if ((m_state[number] & kTouched) == 0) m_touched.push_back(number);
            m_state[number] = static_cast<uint8_t>((m_state[number] ^ kListed) | kTouched);
            m_lastDirection[number] = {face[e], face[(e + 1) % 3]};
        }
    }
    for (uint32_t number : m_touched) {
        if (m_state[number] & kListed) m_edges.push_back(m_lastDirection[number]);
        m_state[number] = 0;
    }
    return m_edges;
}
