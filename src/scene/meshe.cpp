// Scene meshes: box set-up, bones and the upload of their geometry to a device vertex buffer.
#include "scene/meshe.h"

#include <algorithm>
#include <cstring>

#include "render/device_objects.h"
#include "render/texture.h"

CMeshe::CMeshe(CRenderDevice* device) : C3DObjectAnim("CMeshe"), m_device(device) {}

CMeshe::~CMeshe() {
    if (!m_device) return;
    if (m_vertexBuffer) m_device->DeleteVertexBuffer(m_vertexBuffer);
    if (cubeTexture) m_device->ReleaseTexture(cubeTexture);
}

Vector3 CMeshe::GetPosition(float time) const {
    if (HasPositionKeys()) return EvaluateVector(m_tracks->position, time);
    return ToVector3(staticPosition);
}

void CMeshe::SetBox(const Vector3& pivot, const Vector3& cornerA, const Vector3& cornerB) {
    Vector3 a = cornerA - pivot;
    Vector3 b = cornerB - pivot;
    boxMax = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    boxMin = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    ShiftBox({});
}

void CMeshe::ShiftBox(const Vector3& offset) {
    boxMax += offset;
    boxMin += offset;
    boxCenter = (boxMax + boxMin) * 0.5f;
    for (int i = 0; i < 8; ++i) {
        boxCorners[i] = {i & 1 ? boxMax.x : boxMin.x, i & 2 ? boxMax.y : boxMin.y, i & 4 ? boxMax.z : boxMin.z};
        transformedCorners[i] = boxCorners[i];
    }
}

CBone* CMeshe::FindBone(const std::string& name) const {
    for (const auto& bone : bones)
        if (bone->GetName() == name) return bone.get();
    return nullptr;
}

bool CMeshe::Upload(int vertexAlpha) {
    if (!m_device || sourceVertices.empty()) return false;
    if (!m_vertexBuffer) m_vertexBuffer = m_device->CreateVertexBuffer();
    m_vertexBuffer->Create(false, static_cast<int>(sourceVertices.size()), static_cast<int>(faces.size() * 3), false);
    m_vertexBuffer->SetVertexFormat(kRenderVertexFormat);
    if (void* locked = m_vertexBuffer->LockDiscard()) {
        if (vertexAlpha < 0) {
            std::memcpy(locked, sourceVertices.data(), sourceVertices.size() * sizeof(RenderVertex));
        } else {
            auto* vertices = static_cast<RenderVertex*>(locked);
            uint32_t alpha = uint32_t(vertexAlpha) << 24;
            for (size_t i = 0; i < sourceVertices.size(); ++i) {
                RenderVertex vertex = sourceVertices[i];
                vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | alpha;
                vertices[i] = vertex;
            }
        }
        m_vertexBuffer->Unlock();
    }
    if (!faces.empty()) {
        if (uint16_t* target = m_vertexBuffer->LockIndices()) {
            std::memcpy(target, faces.data(), faces.size() * sizeof(Face));
            m_vertexBuffer->UnlockIndices();
        }
    }
    return true;
}
