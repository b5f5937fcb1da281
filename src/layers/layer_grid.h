// A square grid of triangles in a vertex buffer, shared by the water, undulating, plasma and tunnel layers.
#pragma once

#include <vector>

#include "render/device.h"

class CLayerGrid {
public:
    CLayerGrid() = default;
    CLayerGrid(const CLayerGrid&) = delete;
    CLayerGrid& operator=(const CLayerGrid&) = delete;
    // A layer made but never released (listed, then dropped) still gives its buffer back.
    ~CLayerGrid() { Release(); }

    // N x N cells of two triangles over (N + 1)^2 vertices, vertex (a, b) at a + b (N + 1); every vertex
    // starts at the origin with normal (0, 0, 1) and opaque white.
    void Create(CRenderDevice* device, int cells);
    void Release();

    int Cells() const { return m_cells; }
    int Side() const { return m_cells + 1; }
    RenderVertex& At(int a, int b) { return m_vertices[static_cast<size_t>(a + b * Side())]; }
    std::vector<RenderVertex>& Vertices() { return m_vertices; }
    // The vertices as built, for effects that rewrite the working copy each frame.
    const std::vector<RenderVertex>& Rest() const { return m_rest; }
    // A flat picture: vertex (a, b) at ((a / N - 0.5) x scale + offset, (b / N - 0.5) y scale + offset), its
    // texture mirrored in u and v (1 - a / N, 1 - b / N), kept as the rest copy.
    void PlaceFlat(float xScale, float yScale, float xOffset, float yOffset);
    // Takes the working vertices as the rest copy (after the layer has placed them).
    void KeepAsRest() { m_rest = m_vertices; }

    // Copies the working vertices into the buffer and draws its index list as triangles.
    void Draw();

private:
    CRenderDevice* m_device = nullptr;
    CVertexBuffer* m_buffer = nullptr;
    int m_cells = 0;
    std::vector<RenderVertex> m_vertices;
    std::vector<RenderVertex> m_rest;
};
