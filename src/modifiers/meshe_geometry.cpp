// A mesh's rest geometry for modifiers that read it.
#include "modifiers/meshe_geometry.h"

#include <algorithm>
#include <cstring>

#include "render/device_objects.h"
#include "scene/scene.h"

// Gives modifiers a mesh's vertices and faces as plain vectors, taken from the CPU arrays when
// these are filled and otherwise copied out of the locked vertex and index buffers. Vertices are
// read first, because their count is what the face reader checks indices against. Edited vertices
// can be written back to the buffer, and a mesh can be drawn with extra device states through a
// temporary pre-draw hook.
std::vector<RenderVertex> ReadMesheVertices(CMeshe* meshe) {
    if (!meshe->sourceVertices.empty()) return meshe->sourceVertices;
    CVertexBuffer* buffer = meshe->GetVertexBuffer();
    if (!buffer || buffer->IsPointSprites() || buffer->GetVertexCount() <= 0) return {};
    std::vector<RenderVertex> vertices(static_cast<size_t>(buffer->GetVertexCount()));
    const void* locked = buffer->Lock();
    if (!locked) return {};
    std::memcpy(vertices.data(), locked, vertices.size() * sizeof(RenderVertex));
    buffer->Unlock();
    return vertices;
}

std::vector<Face> ReadMesheFaces(CMeshe* meshe, size_t vertexCount) {
    std::vector<Face> faces = meshe->faces;
    if (faces.empty()) {
        CVertexBuffer* buffer = meshe->GetVertexBuffer();
        const uint16_t* indices = buffer ? buffer->LockIndices() : nullptr;
        if (indices) {
            // The smaller of the two index counts limits the read, and the division drops a
            // partial triangle: 10 indices with a faceCount of 4 give min(10, 12) / 3 = 3 faces.
            int count = std::min(buffer->GetIndexCount(), meshe->faceCount * 3) / 3;
            for (int n = 0; n < count; ++n) faces.push_back({indices[n * 3], indices[n * 3 + 1], indices[n * 3 + 2]});
            buffer->UnlockIndices();
        }
    }
    // Runs on faces from either source, so callers can index a vertex array of vertexCount entries
    // without checking. With a count of 0 every face is dropped.
    std::erase_if(faces, [vertexCount](const Face& face) {
        return face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount;
    });
    return faces;
}

void WriteMesheVertices(CMeshe* meshe, const std::vector<RenderVertex>& vertices) {
    CVertexBuffer* buffer = meshe->GetVertexBuffer();
    if (!buffer || buffer->IsPointSprites() || vertices.empty()) return;
    // A negative buffer count becomes 0 before the cast, which would otherwise turn it into a huge
    // size.
    size_t count = std::min(vertices.size(), static_cast<size_t>(std::max(buffer->GetVertexCount(), 0)));
    if (void* locked = buffer->Lock()) {
        std::memcpy(locked, vertices.data(), count * sizeof(RenderVertex));
        buffer->Unlock();
    }
}

void DrawMesheWithStates(CScene* scene, CMeshe* meshe, const std::function<void()>& states) {
    struct StatesHook : CMeshePreDraw {
        StatesHook(CMeshePreDraw* previousHook, const std::function<void()>& setStates)
            : previous(previousHook), set(setStates) {}
        void BeforeDraw(CMeshe* drawn) override {
            if (previous) previous->BeforeDraw(drawn);
            set();
        }
        CMeshePreDraw* previous;
        const std::function<void()>& set;
    };
    StatesHook hook(meshe->preDraw, states);
    // The hook lives on this stack frame, so the mesh may point at it only during the draw; the
    // earlier hook is put back right after.
    meshe->preDraw = &hook;
    scene->DrawMeshe(meshe);
    meshe->preDraw = hook.previous;
}
