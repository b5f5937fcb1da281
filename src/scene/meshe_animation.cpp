// Per-frame deformation of meshes that keep a CPU copy: morphing, skinning, normals, and the upload
// of the deformed vertices.
#include <algorithm>
#include <cstring>

#include "base/math/quaternion.h"
#include "render/device_objects.h"
#include "scene/meshe.h"

namespace {

// Shorter rotation axes come from rotations too small to turn anything; their direction is noise.
constexpr float kShortestBoneAxis = 0.0001f;

Vector3 PositionOf(const RenderVertex& vertex) { return {vertex.x, vertex.y, vertex.z}; }

void SetPosition(RenderVertex& vertex, const Vector3& position) {
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
}

}  // namespace

void CMeshe::Morph(float frame) {
    const size_t count = morphSequence.size();
    if (count < 2) return;
    const CMeshe* from = nullptr;
    const CMeshe* to = nullptr;
    float blend = 0.0f;
    for (size_t i = 0; i + 1 < count; ++i) {
        const CMeshe* element = morphSequence[i];
        if (float(element->morphStart) < frame && frame < float(element->morphEnd)) {
            from = element;
            to = morphSequence[i + 1];
            // Measured from the element's own start: the blend runs 0 to 1 across its span.
            blend = (frame - float(element->morphStart)) / float(element->morphEnd - element->morphStart);
            break;
        }
    }
    if (!from) {
        // Between blends the shape rests where the last finished blend left it (on the source's own
        // shape before the first), so the pose depends on the frame alone, not on the frames before.
        from = to = morphSequence[0];
        for (size_t i = 0; i + 1 < count; ++i)
            if (float(morphSequence[i]->morphEnd) <= frame) from = to = morphSequence[i + 1];
    }
    size_t vertices = std::min({sourceVertices.size(), from->workingVertices.size(), to->workingVertices.size()});
    for (size_t v = 0; v < vertices; ++v)
        SetPosition(sourceVertices[v], Lerp(PositionOf(from->workingVertices[v]), PositionOf(to->workingVertices[v]), blend));
}

void CMeshe::Skin(float frame) {
    for (RenderVertex& vertex : sourceVertices) SetPosition(vertex, {});
    const size_t vertices = std::min(sourceVertices.size(), workingVertices.size());
    for (const auto& bone : bones) {
        const CObjectTracks* tracks = bone->GetTracks();
        Vector3 axis;
        float angle = 0.0f;
        ToAxisAngle(EvaluateRotation(tracks->rotation, frame), &axis, &angle);
        bone->world = Length(axis) < kShortestBoneAxis ? Identity() : RotationAxis(axis, angle);
        SetTranslation(bone->world, EvaluateVector(tracks->position, frame));
        Matrix16 skinning = Multiply(bone->bindMatrix, bone->world);
        for (const BoneWeight& weight : bone->weights) {
            if (weight.vertex >= vertices) continue;
            RenderVertex& target = sourceVertices[weight.vertex];
            Vector3 moved = TransformPoint(skinning, PositionOf(workingVertices[weight.vertex]));
            SetPosition(target, PositionOf(target) + moved * weight.weight);
        }
    }
    // The bones carried the vertices into scene space.
    world = Identity();
}

void CMeshe::RecomputeNormals() {
    for (RenderVertex& vertex : sourceVertices) vertex.nx = vertex.ny = vertex.nz = 0.0f;
    const size_t vertices = sourceVertices.size();
    for (const Face& face : faces) {
        if (face[0] >= vertices || face[1] >= vertices || face[2] >= vertices) continue;
        RenderVertex* corners[3] = {&sourceVertices[face[0]], &sourceVertices[face[1]], &sourceVertices[face[2]]};
        Vector3 p0 = PositionOf(*corners[0]), p1 = PositionOf(*corners[1]), p2 = PositionOf(*corners[2]);
        // A degenerate face has a zero cross product, which Normalize leaves zero.
        Vector3 normal = Normalize(Cross(p1 - p0, p2 - p1));
        for (RenderVertex* corner : corners) {
            corner->nx -= normal.x;
            corner->ny -= normal.y;
            corner->nz -= normal.z;
        }
    }
    for (RenderVertex& vertex : sourceVertices) {
        Vector3 normal = Normalize({vertex.nx, vertex.ny, vertex.nz});
        vertex.nx = normal.x;
        vertex.ny = normal.y;
        vertex.nz = normal.z;
    }
}

void CMeshe::UploadVertices() {
    if (!m_vertexBuffer || sourceVertices.empty()) return;
    size_t count = std::min(sourceVertices.size(), size_t(std::max(m_vertexBuffer->GetVertexCount(), 0)));
    if (void* vertices = m_vertexBuffer->Lock()) {
        std::memcpy(vertices, sourceVertices.data(), count * sizeof(RenderVertex));
        m_vertexBuffer->Unlock();
    }
}
