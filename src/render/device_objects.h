// Objects the render device makes besides textures: vertex/index buffer pairs and 2D surfaces.
#pragma once

#include <cstdint>

enum PrimitiveType : int;

// A dynamic vertex buffer (RenderVertex, or PointVertex for point sprites) with its 16-bit index buffer.
class CVertexBuffer {
public:
    /* 0 */ virtual ~CVertexBuffer() = default;
    // An index count of 0 becomes 1.
    /* 1 */ virtual bool Create(bool writeOnly, int vertexCount, int indexCount, bool pointSprites) = 0;
    /* 2 */ virtual void* LockDiscard() = 0;
    /* 3 */ virtual void* Lock() = 0;
    /* 4 */ virtual int Unlock() = 0;
    /* 5 */ virtual int DrawRange(PrimitiveType type, int firstVertex, int vertexCount) = 0;
    // The whole index list as a triangle list over all vertices.
    /* 6 */ virtual int DrawIndexed(int unused = 0) = 0;
    // count -1 draws every vertex.
    /* 7 */ virtual int DrawPoints(int count = -1) = 0;
    /* 8 */ virtual void SetVertexFormat(uint32_t format) = 0;
    /* 9 */ virtual uint16_t* LockIndices() = 0;
    /* 10 */ virtual int UnlockIndices() = 0;
    /* 11 */ virtual int GetIndexCount() = 0;
    // The indices for a write of every one of them: what they held before need be neither kept nor cleared.
    virtual uint16_t* LockIndicesDiscard() { return LockIndices(); }

    int GetVertexCount() const { return m_vertexCount; }
    bool IsPointSprites() const { return m_pointSprites; }
    // Whether the memory the last discarding lock gave was just written by the driver (fresh storage it
    // cleared), so that writes find it in the cache; stores that bypass the cache would only be slower.
    bool IsLockedMemoryCached() const { return m_lockedMemoryCached; }

protected:
    bool m_lockedMemoryCached = false;
    int m_vertexCount = 0;
    int m_indexCount = 0;
    bool m_pointSprites = false;
};

// Vertex format codes (the RenderVertex and PointVertex layouts).
constexpr uint32_t kRenderVertexFormat = 0x252;
constexpr uint32_t kPointVertexFormat = 0x42;

// An off-screen image in the display format.
class CSurface2D {
public:
    /* 0 */ virtual ~CSurface2D() = default;
    /* 1 */ virtual bool Create(int width, int height, int unused1 = 0, int unused2 = 0) = 0;
    /* 2 */ virtual void Reserved2() {}
    /* 3 */ virtual void* Lock(int* pitch) = 0;
    /* 4 */ virtual int Unlock() = 0;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBits() const { return m_bits; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
};
