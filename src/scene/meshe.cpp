// Scene meshes: box set-up, bones and the upload of their geometry to a device vertex buffer.
#include "scene/meshe.h"

#include <algorithm>
#include <cstring>

#include "base/math/normalize_four.h"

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

namespace {

// The arrays were bounds-checked when read; fields are little-endian like the host.
float FloatAt(const unsigned char* bytes, size_t index) {
    float value;
    std::memcpy(&value, bytes + index * 4, sizeof(value));
    return value;
}

}  // namespace

RenderVertex FileGeometry::BuildVertex(uint32_t i) const {
    RenderVertex vertex{FloatAt(positions, size_t(i) * 3), FloatAt(positions, size_t(i) * 3 + 1),
                        FloatAt(positions, size_t(i) * 3 + 2), 0, 0, 0, 0, 0, 0, 0, 0};
    if (i < normalCount) {
        Vector3 normal = Normalize({FloatAt(normals, size_t(i) * 3), FloatAt(normals, size_t(i) * 3 + 1),
                                    FloatAt(normals, size_t(i) * 3 + 2)});
        vertex.nx = normal.x;
        vertex.ny = normal.y;
        vertex.nz = normal.z;
    }
    if (i < uvCount) {
        vertex.u0 = vertex.u1 = FloatAt(uvs, size_t(i) * 2);
        vertex.v0 = vertex.v1 = FloatAt(uvs, size_t(i) * 2 + 1);
    }
    if (i < colorCount) {
        uint32_t color;
        std::memcpy(&color, colors + size_t(i) * 4, sizeof(color));
        vertex.diffuse = (color & 0xFFFFFF) | 0x7F000000;
    }
    return vertex;
}

void FileGeometry::BuildVertices(RenderVertex* out, int vertexAlpha) const {
    uint32_t keptBits = vertexAlpha < 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    uint32_t alphaBits = vertexAlpha < 0 ? 0u : uint32_t(vertexAlpha) << 24;
    // Where the normals and texture coordinates cover them, vertices are built four at a time, from
    // pointers held in locals: the target could alias the arrays as far as the compiler knows.
    uint32_t covered = std::min({vertexCount, normalCount, uvCount});
    const unsigned char* position = positions;
    const unsigned char* normal = normals;
    const unsigned char* uv = uvs;
    const uint32_t colored = colorCount;
    RenderVertex* vertex = out;
    uint32_t i = 0;
    for (; i + 4 <= covered; i += 4) {
        float unit[12];
        std::memcpy(unit, normal, sizeof(unit));
        NormalizeFour(unit);
        uint32_t diffuse[4] = {0, 0, 0, 0};
        if (i + 4 <= colored) std::memcpy(diffuse, colors + size_t(i) * 4, sizeof(diffuse));
        else
            for (uint32_t k = 0; i + k < colored; ++k) std::memcpy(&diffuse[k], colors + size_t(i + k) * 4, 4);
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t value = i + k < colored ? (diffuse[k] & 0xFFFFFF) | 0x7F000000 : 0;
            diffuse[k] = (value & keptBits) | alphaBits;
        }
        for (uint32_t k = 0; k < 4; ++k, ++vertex, position += 12, uv += 8) {
            std::memcpy(&vertex->x, position, 12);
            std::memcpy(&vertex->nx, unit + k * 3, 12);
            vertex->diffuse = diffuse[k];
            std::memcpy(&vertex->u0, uv, 8);
            std::memcpy(&vertex->u1, uv, 8);
        }
        normal += 48;
    }
    for (; i < vertexCount; ++i) {
        RenderVertex built = BuildVertex(i);
        built.diffuse = (built.diffuse & keptBits) | alphaBits;
        out[i] = built;
    }
}

void CMeshe::MaterializeGeometry() {
    FileGeometry& file = m_fileGeometry;
    if (file.positions) {
        sourceVertices.resize(file.vertexCount);
        file.BuildVertices(sourceVertices.data(), -1);
        file.positions = file.normals = file.uvs = file.colors = nullptr;
        file.vertexCount = file.normalCount = file.uvCount = file.colorCount = 0;
    }
    if (file.faces) {
        faces.resize(file.faceCount);
        if (file.faceCount > 0) std::memcpy(faces.data(), file.faces, size_t(file.faceCount) * sizeof(Face));
        file.faces = nullptr;
        file.faceCount = 0;
    }
    file.bytesOwner.reset();
}

void CMeshe::DropGeometry() {
    std::vector<RenderVertex>().swap(sourceVertices);
    std::vector<RenderVertex>().swap(workingVertices);
    std::vector<Face>().swap(faces);
    m_fileGeometry = FileGeometry{};
}

size_t CMeshe::GetSourceVertexCount() const {
    return m_fileGeometry.positions ? m_fileGeometry.vertexCount : sourceVertices.size();
}

bool CMeshe::Upload(int vertexAlpha) {
    const FileGeometry& file = m_fileGeometry;
    size_t vertexTotal = GetSourceVertexCount();
    size_t faceTotal = file.faces ? file.faceCount : faces.size();
    if (!m_device || vertexTotal == 0) return false;
    if (!m_vertexBuffer) m_vertexBuffer = m_device->CreateVertexBuffer();
    m_vertexBuffer->Create(false, static_cast<int>(vertexTotal), static_cast<int>(faceTotal * 3), false);
    m_vertexBuffer->SetVertexFormat(kRenderVertexFormat);
    if (void* locked = m_vertexBuffer->LockDiscard()) {
        auto* vertices = static_cast<RenderVertex*>(locked);
        uint32_t alpha = uint32_t(vertexAlpha) << 24;
        if (file.positions) {
            // Each vertex is built once, whole, from the file's arrays into the buffer.
            file.BuildVertices(vertices, vertexAlpha);
        } else if (vertexAlpha < 0) {
            std::memcpy(locked, sourceVertices.data(), sourceVertices.size() * sizeof(RenderVertex));
        } else {
            for (size_t i = 0; i < sourceVertices.size(); ++i) {
                RenderVertex vertex = sourceVertices[i];
                vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | alpha;
                vertices[i] = vertex;
            }
        }
        m_vertexBuffer->Unlock();
    }
    if (faceTotal > 0) {
        if (uint16_t* target = m_vertexBuffer->LockIndices()) {
            std::memcpy(target, file.faces ? file.faces : reinterpret_cast<const unsigned char*>(faces.data()),
                        faceTotal * sizeof(Face));
            m_vertexBuffer->UnlockIndices();
        }
    }
    return true;
}
