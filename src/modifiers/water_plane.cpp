// WaterPlane: a grid over the quad, two height fields rippled in turn and blended between steps.
#include "modifiers/water_plane.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "modifiers/mesh_modifier_helpers.h"
#include "render/device_objects.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

// Replaces a four-vertex mesh with a square grid and moves its vertices along the quad's normal to
// look like water. Init checks the mesh and settings, has BuildGrid swap the geometry, and clears
// two height fields. PreRender then advances the simulation at intervals, with DropAt adding a
// peak and RippleStep spreading it, while Display blends the two fields into the vertex buffer.
// m_current tells which field is newer, and a cell has the same index in the fields as its vertex
// has in the grid.
CWaterPlane::CWaterPlane(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindInt("SquareSize", &m_squareSize);
    BindFloat("UpdateFrequency", &m_updateFrequency);
    BindFloat("PeakFrequency", &m_peakFrequency);
    BindFloat("PeakSize", &m_peakSize);
    BindFloat("Density", &m_density);
    BindBool("AlreadyMoving", &m_alreadyMoving);
    BindBool("InvertNormals", &m_invertNormals);
}

void CWaterPlane::Init() {
    InitBase();
    m_meshe = FoundOrReport(m_scene->FindMeshe(m_objectName), "Could not find meshe", m_objectName);
    const char* name = m_meshe->GetName().c_str();
    if (m_meshe->GetName().find(".UserModif") == std::string::npos)
        ThrowUserError("Cannot use mesh [%s], must have the flag .UserModif", name);
    if (m_meshe->sourceVertices.size() != 4)
        ThrowUserError("Cannot use mesh [%s], must have exactly 4 vertices, (Currently has %d)", name,
                       static_cast<int>(m_meshe->sourceVertices.size()));
    // At 256 the highest vertex number is 65535, the last that fits a 16-bit index. At 6 the range
    // for random drops in PreRender is 1; at 5 it would be 0 and the remainder would divide by
    // zero.
    if (m_squareSize < kMinSquareSize || m_squareSize > kMaxSquareSize)
        ThrowUserError("WaterPlane [%s]: SquareSize %d is outside %d..%d", name, m_squareSize, kMinSquareSize, kMaxSquareSize);
    m_size = m_squareSize;
    BuildGrid();

    const size_t cells = static_cast<size_t>(m_size) * static_cast<size_t>(m_size);
    m_fields[0].assign(cells, 0.0f);
    m_fields[1].assign(cells, 0.0f);
    m_current = 0;
    if (m_alreadyMoving) {
        // A side of 32 fills rows and columns 4 to 23; a side of 12 or less fills none, and the
        // water starts flat.
        for (int j = 4; j < m_size - 8; ++j)
            for (int k = 4; k < m_size - 8; ++k) {
                float m = static_cast<float>(CRandom::Short() % 1000);
                // Field 1 is still zero here, so with a peak size of 50 a remainder of 750 gives
                // (0.75 - 0.5) * 50 * 0.5 = 6.25.
                Cell(0, j, k) = ((m * 0.001f - 0.5f) * m_peakSize + Cell(1, j - 1, k)) * 0.5f;
            }
    }
    m_lastStep = 0.0f;
    m_lastDrop = 0.0f;
}

// Spans the grid from the first three corners: rows run along the edge to corner 1 and columns
// along the edge to corner 2. The fourth corner's position is not read.
void CWaterPlane::BuildGrid() {
    const std::vector<RenderVertex>& quad = m_meshe->sourceVertices;
    auto position = [](const RenderVertex& v) { return Vector3(v.x, v.y, v.z); };
    const Vector3 origin = position(quad[0]);
    const Vector3 edgeA = position(quad[1]) - origin;
    const Vector3 edgeB = position(quad[2]) - origin;
    m_normal = Normalize(Cross(edgeA, edgeB));
    // The corners' order says nothing of which side is up (a converter turning the axes round reverses
    // it): the surface rises on the side its own normals face, so that it is lit from where it was.
    const Vector3 given(quad[0].nx, quad[0].ny, quad[0].nz);
    if (Dot(m_normal, given) < 0.0f) m_normal = m_normal * -1.0f;
    const int s = m_size;
    const float step = 1.0f / static_cast<float>(s);
    // Starting from corner 0 gives the vertices its remaining attributes; position, normal and
    // first texture coordinates are then set one by one.
    m_rest.assign(static_cast<size_t>(s) * static_cast<size_t>(s), quad[0]);
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j) {
            float fi = static_cast<float>(i) * step, fj = static_cast<float>(j) * step;
            RenderVertex& vertex = m_rest[static_cast<size_t>(i * s + j)];
            Vector3 p = origin + edgeA * fi + edgeB * fj;
            vertex.x = p.x;
            vertex.y = p.y;
            vertex.z = p.z;
            vertex.nx = m_normal.x;
            vertex.ny = m_normal.y;
            vertex.nz = m_normal.z;
            vertex.u0 = quad[0].u0 + (quad[1].u0 - quad[0].u0) * fi + (quad[2].u0 - quad[0].u0) * fj;
            vertex.v0 = quad[0].v0 + (quad[1].v0 - quad[0].v0) * fi + (quad[2].v0 - quad[0].v0) * fj;
        }
    std::vector<Face> faces;
    faces.reserve(static_cast<size_t>(2 * (s - 1) * (s - 1)));
    for (int i = 0; i + 1 < s; ++i)
        for (int j = 0; j + 1 < s; ++j) {
            auto index = [s](int row, int column) { return static_cast<uint16_t>(row * s + column); };
            uint16_t a = index(i, j), b = index(i + 1, j), c = index(i, j + 1), d = index(i + 1, j + 1);
            // Only the winding of the triangles is reversed; the vertex normals and the direction
            // of the ripples stay as they are.
            if (m_invertNormals) {
                faces.push_back({a, c, b});
                faces.push_back({b, c, d});
            } else {
                faces.push_back({a, b, c});
                faces.push_back({c, b, d});
            }
        }

    CMeshe& meshe = *m_meshe;
    // Display writes one working vertex for each entry of m_rest, so the two must keep the same
    // size.
    meshe.sourceVertices = m_rest;
    meshe.workingVertices = m_rest;
    meshe.faces = std::move(faces);
    meshe.vertexCount = s * s;
    meshe.faceCount = static_cast<int>(meshe.faces.size());
    meshe.highestVertexReference = s * s - 1;
    meshe.indices.resize(meshe.faces.size() * 3);
    for (size_t f = 0; f < meshe.faces.size(); ++f)
        std::copy(meshe.faces[f].begin(), meshe.faces[f].end(), meshe.indices.begin() + static_cast<std::ptrdiff_t>(f * 3));
    meshe.Upload();
    // The box is measured on the surface at rest, without the height of any ripple.
    Vector3 low(m_rest[0].x, m_rest[0].y, m_rest[0].z), high = low;
    for (const RenderVertex& v : m_rest) {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    meshe.boxMax = high;
    meshe.boxMin = low;
    meshe.ShiftBox({});
}

// Overwrites heights instead of adding to them: a peak size of 50 sets the cell to 50 and its four
// direct neighbours to 25. Border cells are refused because they lack a neighbour on one side. It
// writes the newer field, which is the one the next RippleStep reads from.
void CWaterPlane::DropAt(int row, int column) {
    if (row < 1 || column < 1 || row >= m_size - 1 || column >= m_size - 1) return;
    Cell(m_current, row, column) = m_peakSize;
    Cell(m_current, row - 1, column) = m_peakSize * 0.5f;
    Cell(m_current, row + 1, column) = m_peakSize * 0.5f;
    Cell(m_current, row, column - 1) = m_peakSize * 0.5f;
    Cell(m_current, row, column + 1) = m_peakSize * 0.5f;
}

void CWaterPlane::RippleStep() {
    // Below 1 the damping would divide by zero or amplify; 1 keeps the surface still.
    const float density = static_cast<float>(std::max(static_cast<int>(m_density), 1));
    const int current = m_current, other = 1 - m_current;
    // The border is read but not written, so the eight neighbours of a cell exist.
    for (int j = 1; j < m_size - 1; ++j)
        for (int k = 1; k < m_size - 1; ++k) {
            float neighbours = Cell(current, j - 1, k - 1) + Cell(current, j - 1, k) + Cell(current, j - 1, k + 1) +
                               Cell(current, j, k - 1) + Cell(current, j, k + 1) + Cell(current, j + 1, k - 1) +
                               Cell(current, j + 1, k) + Cell(current, j + 1, k + 1);
            // Twice the neighbours' average minus the cell's height one step earlier carries the
            // wave on. That older height is read just before it is replaced, so two fields are
            // enough. A fresh drop of 50 with 25 around it, over a flat older field, gives 100 *
            // 0.25 - 0 = 25, and a density of 100 damps it to 24.75.
            float x = neighbours * 0.25f - Cell(other, j, k);
            Cell(other, j, k) = x - x / density;
        }
    m_current = other;
}

// Shows the surface on its way from the older field to the newer, so it trails the simulation by
// up to one step. With an interval of 0.15, 0.06 after a step w is 0.4, mixing 60% of the older
// height with 40% of the newer. An interval of 0 shows the newer field outright and avoids the
// division.
void CWaterPlane::Display(float t) {
    float w = m_updateFrequency > 0.0f ? (t - m_lastStep) / m_updateFrequency : 1.0f;
    const std::vector<float>& current = m_fields[m_current];
    const std::vector<float>& other = m_fields[1 - m_current];
    std::vector<RenderVertex>& working = m_meshe->workingVertices;
    for (size_t i = 0; i < m_rest.size(); ++i) {
        float height = (1.0f - w) * other[i] + w * current[i];
        RenderVertex& vertex = working[i];
        // Offsets start from the rest position, so they do not add up from frame to frame.
        vertex.x = m_rest[i].x + m_normal.x * height;
        vertex.y = m_rest[i].y + m_normal.y * height;
        vertex.z = m_rest[i].z + m_normal.z * height;
    }
    if (CVertexBuffer* buffer = m_meshe->GetVertexBuffer()) {
        size_t count = std::min(working.size(), static_cast<size_t>(std::max(buffer->GetVertexCount(), 0)));
        if (void* locked = buffer->Lock()) {
            std::memcpy(locked, working.data(), count * sizeof(RenderVertex));
            buffer->Unlock();
        }
    }
}

void CWaterPlane::PreRender(const FrameContext& frame) {
    // Out of view the simulation stands still as well, and picks up from the same fields later.
    if (!m_scene->IsBoxInView(m_meshe)) return;
    const float t = m_localTime;
    if (t - m_lastStep > m_updateFrequency) {
        // Set to the present time, not moved on by one interval, so a long gap yields a single
        // step and no burst to catch up.
        m_lastStep = t;
        if (t - m_lastDrop > m_peakFrequency) {
            int range = m_size - 5;
            // With a side of 32 the remainder is at most 26, so the row is at most 30, the last
            // one DropAt accepts. The drop comes before RippleStep so that this step already
            // spreads it.
            DropAt(4 + CRandom::Short() % range, 4 + CRandom::Short() % range);
            m_lastDrop = t;
        }
        RippleStep();
    }
    Display(t);
}
