// Scene meshes: box set-up, bones and the upload of their geometry to a device vertex buffer.
#include "scene/meshe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

#if defined(__SSE2__)
template <int a, int b, int c, int d>
__m128 Pick(__m128 low, __m128 high) {
    return _mm_shuffle_ps(low, high, _MM_SHUFFLE(d, c, b, a));
}

// Four vertices from the file's arrays as they lie: p0-p2 hold four x y z positions, n0-n2 four normals
// (normalised here, bit for bit as Normalize does), t0-t1 four u v pairs, colors four diffuse values.
// The result is the eleven 16-byte blocks of the four vertices, each lane taken where it already lies.
void BuildFourVertices(__m128 p0, __m128 p1, __m128 p2, __m128 n0, __m128 n1, __m128 n2, __m128 t0, __m128 t1,
                       __m128 colors, __m128 blocks[11]) {
    // Lengths need x, y and z side by side; the divisions happen where the normals lie.
    __m128 x = Pick<0, 3, 0, 2>(n0, Pick<2, 0, 1, 0>(n1, n2));
    __m128 y = Pick<0, 2, 0, 2>(Pick<1, 0, 0, 0>(n0, n1), Pick<3, 0, 2, 0>(n1, n2));
    __m128 z = Pick<0, 2, 0, 3>(Pick<2, 0, 1, 0>(n0, n1), n2);
    __m128 normal[3] = {n0, n1, n2};
    // Four normals of length 1 to the last bit (as flat-shaded faces have) stay as they are: the square root
    // of 1 is 1 and a division by 1 changes nothing, so only other lengths are divided by.
    __m128 squares = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    bool unit = _mm_movemask_ps(_mm_cmpeq_ps(squares, _mm_set1_ps(1.0f))) == 15;
    __m128 length = unit ? squares : _mm_sqrt_ps(squares);
    __m128 spread[3] = {Pick<0, 0, 0, 1>(length, length), Pick<1, 1, 2, 2>(length, length),
                        Pick<2, 3, 3, 3>(length, length)};
    for (int q = 0; q < 3 && !unit; ++q) {
        __m128 positive = _mm_cmpgt_ps(spread[q], _mm_setzero_ps());
        normal[q] = _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(normal[q], spread[q])), _mm_andnot_ps(positive, normal[q]));
    }
    // Lanes: p0 = x0 y0 z0 x1, p1 = y1 z1 x2 y2, p2 = z2 x3 y3 z3; normals alike (a b c);
    // t0 = u0 v0 u1 v1, t1 = u2 v2 u3 v3; colors = d0 d1 d2 d3.
    const __m128 a = normal[0], b = normal[1], c = normal[2];
    blocks[0] = Pick<0, 1, 0, 2>(p0, Pick<2, 0, 0, 0>(p0, a));                   // x0 y0 z0 a0
    blocks[1] = Pick<1, 2, 0, 1>(a, _mm_unpacklo_ps(colors, t0));                // b0 c0 d0 u0
    blocks[2] = Pick<1, 0, 0, 2>(t0, Pick<1, 0, 3, 0>(t0, p0));                  // v0 u0 v0 x1
    blocks[3] = Pick<0, 1, 0, 2>(p1, Pick<3, 0, 0, 0>(a, b));                    // y1 z1 a1 b1
    blocks[4] = Pick<0, 2, 2, 3>(Pick<1, 0, 1, 0>(b, colors), t0);               // c1 d1 u1 v1
    blocks[5] = Pick<2, 3, 2, 3>(t0, p1);                                        // u1 v1 x2 y2
    blocks[6] = Pick<0, 2, 0, 2>(Pick<0, 0, 2, 0>(p2, b), Pick<3, 0, 0, 0>(b, c));  // z2 a2 b2 c2
    blocks[7] = Pick<0, 2, 1, 0>(Pick<2, 0, 0, 0>(colors, t1), t1);              // d2 u2 v2 u2
    blocks[8] = _mm_move_ss(p2, Pick<1, 1, 1, 1>(t1, t1));                       // v2 x3 y3 z3
    blocks[9] = Pick<1, 2, 0, 2>(c, Pick<3, 0, 3, 0>(c, colors));                // a3 b3 c3 d3
    blocks[10] = Pick<2, 3, 2, 3>(t1, t1);                                       // u3 v3 u3 v3
}
#endif

}  // namespace

void FileGeometry::BuildVertices(RenderVertex* out, int vertexAlpha, bool targetCached) const {
    uint32_t keptBits = vertexAlpha < 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    uint32_t alphaBits = vertexAlpha < 0 ? 0u : uint32_t(vertexAlpha) << 24;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Where the normals and texture coordinates cover them, vertices are built four at a time (eleven
    // 16-byte blocks), from pointers held in locals: the target could alias the arrays as far as the
    // compiler knows. A buffer as big as a scene's geometry is not read back while loading, so on an
    // aligned target the blocks bypass the cache rather than first fetching the lines they overwrite,
    // unless the lines are already there.
    uint32_t covered = std::min({vertexCount, normalCount, uvCount});
    const float* position = reinterpret_cast<const float*>(positions);
    const float* normal = reinterpret_cast<const float*>(normals);
    const float* uv = reinterpret_cast<const float*>(uvs);
    const unsigned char* color = colors;
    const uint32_t colored = colorCount;
    const __m128i kept = _mm_set1_epi32(int(keptBits));
    const __m128i alpha = _mm_set1_epi32(int(alphaBits));
    const __m128i opaque = _mm_set1_epi32(0x7F000000);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    float* target = reinterpret_cast<float*>(out);
    const bool streamed = !targetCached && (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    for (; i + 4 <= covered; i += 4, position += 12, normal += 12, uv += 8, target += 44) {
        __m128i diffuse = _mm_setzero_si128();
        if (i + 4 <= colored) {
            diffuse = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + size_t(i) * 4));
            diffuse = _mm_or_si128(_mm_and_si128(diffuse, rgb), opaque);
        } else if (i < colored) {
            uint32_t some[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; i + k < colored; ++k) {
                std::memcpy(&some[k], color + size_t(i + k) * 4, 4);
                some[k] = (some[k] & 0xFFFFFF) | 0x7F000000;
            }
            diffuse = _mm_loadu_si128(reinterpret_cast<const __m128i*>(some));
        }
        diffuse = _mm_or_si128(_mm_and_si128(diffuse, kept), alpha);
        __m128 blocks[11];
        BuildFourVertices(_mm_loadu_ps(position), _mm_loadu_ps(position + 4), _mm_loadu_ps(position + 8),
                          _mm_loadu_ps(normal), _mm_loadu_ps(normal + 4), _mm_loadu_ps(normal + 8), _mm_loadu_ps(uv),
                          _mm_loadu_ps(uv + 4), _mm_castsi128_ps(diffuse), blocks);
        if (streamed)
            for (int b = 0; b < 11; ++b) _mm_stream_ps(target + b * 4, blocks[b]);
        else
            for (int b = 0; b < 11; ++b) _mm_storeu_ps(target + b * 4, blocks[b]);
    }
    if (streamed) _mm_sfence();  // the streamed blocks are seen by whoever reads the buffer next
#endif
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
            file.BuildVertices(vertices, vertexAlpha, m_vertexBuffer->IsLockedMemoryCached());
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
        if (uint16_t* target = m_vertexBuffer->LockIndicesDiscard()) {
            std::memcpy(target, file.faces ? file.faces : reinterpret_cast<const unsigned char*>(faces.data()),
                        faceTotal * sizeof(Face));
            m_vertexBuffer->UnlockIndices();
        }
    }
    return true;
}
