// A square grid of triangles in a vertex buffer, shared by the water, undulating, plasma and tunnel layers.
#include "layers/layer_grid.h"

#include <algorithm>

// Keeps a grid's vertices in memory, where a layer may move them, and copies them to the vertex
// buffer on each Draw. The index list is written once, here, because the cells never change their
// corners. Release must come before a second Create, which would otherwise overwrite the buffer
// pointer. Indices are 16 bits wide, so 255 cells a side, with 65536 vertices, is the limit.
void CLayerGrid::Create(CRenderDevice* device, int cells) {
    m_device = device;
    m_cells = cells;
    const int side = cells + 1;
    RenderVertex blank{};
    blank.nz = 1.0f;
    blank.diffuse = 0xFFFFFFFF;
    m_vertices.assign(static_cast<size_t>(side * side), blank);
    m_rest = m_vertices;
    m_buffer = device->CreateVertexBuffer();
    m_buffer->Create(false, side * side, cells * cells * 6, false);
    if (uint16_t* indices = m_buffer->LockIndices()) {
        for (int b0 = 0; b0 < cells; ++b0) {
            for (int a0 = 0; a0 < cells; ++a0) {
                // With 2 cells a side, cell (1, 0) has corner 1 and gives the triangles 1, 2, 4
                // and 4, 2, 5.
                const int corner = a0 + b0 * side;
                const uint16_t cell[6] = {static_cast<uint16_t>(corner), static_cast<uint16_t>(corner + 1),
                                          static_cast<uint16_t>(corner + side), static_cast<uint16_t>(corner + side),
                                          static_cast<uint16_t>(corner + 1), static_cast<uint16_t>(corner + 1 + side)};
                std::copy(cell, cell + 6, indices);
                indices += 6;
            }
        }
        m_buffer->UnlockIndices();
    }
}

void CLayerGrid::Release() {
    if (m_buffer) m_device->DeleteVertexBuffer(m_buffer);
    // Clearing the pointer lets the destructor call Release again and turns a later Draw into a
    // no-op.
    m_buffer = nullptr;
    m_vertices.clear();
    m_rest.clear();
}

void CLayerGrid::Draw() {
    if (!m_buffer) return;
    // If the lock fails, the copy is skipped and the buffer is drawn with what it already holds.
    if (auto* vertices = static_cast<RenderVertex*>(m_buffer->Lock())) {
        std::copy(m_vertices.begin(), m_vertices.end(), vertices);
        m_buffer->Unlock();
    }
    m_buffer->DrawIndexed();
}

void CLayerGrid::PlaceFlat(float xScale, float yScale, float xOffset, float yOffset) {
    for (int b = 0; b <= m_cells; ++b) {
        for (int a = 0; a <= m_cells; ++a) {
            RenderVertex& vertex = At(a, b);
            const float u = static_cast<float>(a) / static_cast<float>(m_cells);
            const float v = static_cast<float>(b) / static_cast<float>(m_cells);
            vertex.x = (u - 0.5f) * xScale + xOffset;
            vertex.y = (v - 0.5f) * yScale + yOffset;
            vertex.u0 = 1.0f - u;
            vertex.v0 = 1.0f - v;
        }
    }
    KeepAsRest();
}
