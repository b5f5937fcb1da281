// Scene meshes: box set-up, bones and the upload of their geometry to a device vertex buffer.
#include "scene/meshe.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/threads.h"
#include "render/device_objects.h"
#include "render/texture.h"
#include "scene/mdl4_reader.h"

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

// Copies `count` stored indices to the bytes at `to` (null: only reads them) and answers the largest,
// sixteen at a time where they reach: the faces are checked as they are copied, not in a pass of their own.
uint16_t CopyIndices(void* to, const unsigned char* from, size_t count) {
    auto* bytes = static_cast<unsigned char*>(to);
    uint16_t largest = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // No unsigned 16-bit maximum before SSE4.1: the signed one on indices with their top bit flipped.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i high0 = flip, high1 = flip;
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 2));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 2 + 16));
        if (bytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i * 2), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i * 2 + 16), b);
        }
        high0 = _mm_max_epi16(high0, _mm_xor_si128(a, flip));
        high1 = _mm_max_epi16(high1, _mm_xor_si128(b, flip));
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(_mm_max_epi16(high0, high1), flip));
    largest = *std::max_element(lanes, lanes + 8);
#endif
    for (; i < count; ++i) {
        uint16_t index;
        std::memcpy(&index, from + i * 2, sizeof(index));
        if (bytes) std::memcpy(bytes + i * 2, &index, sizeof(index));
        largest = std::max(largest, index);
    }
    return largest;
}

uint16_t LargestIndex(const unsigned char* from, size_t count) { return CopyIndices(nullptr, from, count); }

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

// The file's arrays vertices are built from, held in locals rather than read through the geometry: the
// target could alias it as far as the compiler knows.
struct FourVertexSource {
    const float* positions;
    const float* normals;
    const float* uvs;
    const unsigned char* colors;
    uint32_t colored;
    __m128i kept;   // the bits of each colour kept
    __m128i alpha;  // and the alpha put in their place

    // Vertices i to i + 3, which the normals and texture coordinates cover, as eleven 16-byte blocks.
    void Build(uint32_t i, __m128 blocks[11]) const {
        const __m128i opaque = _mm_set1_epi32(0x7F000000);
        const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
        __m128i diffuse = _mm_setzero_si128();
        if (i + 4 <= colored) {
            diffuse = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + size_t(i) * 4));
            diffuse = _mm_or_si128(_mm_and_si128(diffuse, rgb), opaque);
        } else if (i < colored) {
            uint32_t some[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; i + k < colored; ++k) {
                std::memcpy(&some[k], colors + size_t(i + k) * 4, 4);
                some[k] = (some[k] & 0xFFFFFF) | 0x7F000000;
            }
            diffuse = _mm_loadu_si128(reinterpret_cast<const __m128i*>(some));
        }
        diffuse = _mm_or_si128(_mm_and_si128(diffuse, kept), alpha);
        const float* p = positions + size_t(i) * 3;
        const float* n = normals + size_t(i) * 3;
        const float* t = uvs + size_t(i) * 2;
        BuildFourVertices(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(n),
                          _mm_loadu_ps(n + 4), _mm_loadu_ps(n + 8), _mm_loadu_ps(t), _mm_loadu_ps(t + 4),
                          _mm_castsi128_ps(diffuse), blocks);
    }
};

#if defined(__x86_64__)
// Streaming stores of 32 bytes reach memory faster than 16-byte ones, and a big scene's load is bound by
// that rate; whether the processor has them is found when the program runs.
bool HasWideStores() {
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}

// Vertices i to `end` - 1, eight at a time (eleven 32-byte blocks), streamed to a 32-byte aligned target;
// answers the first vertex not built.
__attribute__((target("avx"))) uint32_t StreamEightAtATime(const FourVertexSource& source, uint32_t i, uint32_t end,
                                                           float* target) {
    for (; i + 8 <= end; i += 8, target += 88) {
        __m128 blocks[22];
        source.Build(i, blocks);
        source.Build(i + 4, blocks + 11);
        for (int b = 0; b < 11; ++b) _mm256_stream_ps(target + b * 8, _mm256_set_m128(blocks[2 * b + 1], blocks[2 * b]));
    }
    return i;
}
#endif
#endif

}  // namespace

void FileGeometry::BuildVertices(RenderVertex* out, int vertexAlpha, bool targetCached, uint32_t first,
                                 uint32_t end) const {
    uint32_t keptBits = vertexAlpha < 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    uint32_t alphaBits = vertexAlpha < 0 ? 0u : uint32_t(vertexAlpha) << 24;
    end = std::min(end, vertexCount);
    uint32_t i = first;
#if defined(__SSE2__)
    // Where the normals and texture coordinates cover them, vertices are built four at a time (eleven
    // 16-byte blocks). A buffer as big as a scene's geometry is not read back while loading, so on an
    // aligned target the blocks bypass the cache rather than first fetching the lines they overwrite,
    // unless the lines are already there; eight at a time in 32-byte blocks where the processor can.
    const uint32_t covered = std::min({end, normalCount, uvCount});
    const FourVertexSource source{reinterpret_cast<const float*>(positions), reinterpret_cast<const float*>(normals),
                                  reinterpret_cast<const float*>(uvs), colors, colorCount,
                                  _mm_set1_epi32(int(keptBits)), _mm_set1_epi32(int(alphaBits))};
    float* target = reinterpret_cast<float*>(out + i);
    const bool streamed = !targetCached && (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    auto fourAtATime = [&](uint32_t last) {
        for (; i + 4 <= last; i += 4, target += 44) {
            __m128 blocks[11];
            source.Build(i, blocks);
            if (streamed)
                for (int b = 0; b < 11; ++b) _mm_stream_ps(target + b * 4, blocks[b]);
            else
                for (int b = 0; b < 11; ++b) _mm_storeu_ps(target + b * 4, blocks[b]);
        }
    };
#if defined(__x86_64__)
    if (streamed && HasWideStores() && i + 12 <= covered) {
        // Four vertices (176 bytes) take a 16-byte aligned target to a 32-byte aligned one.
        if (reinterpret_cast<uintptr_t>(target) & 31) fourAtATime(i + 4);
        uint32_t built = StreamEightAtATime(source, i, covered, target);
        target += size_t(built - i) * 11;
        i = built;
    }
#endif
    fourAtATime(covered);
    if (streamed) _mm_sfence();  // the streamed blocks are seen by whoever reads the buffer next
#endif
    for (; i < end; ++i) {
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
        CheckFileFaces(CopyIndices(faces.data(), file.faces, size_t(file.faceCount) * 3));
        file.faces = nullptr;
        file.faceCount = 0;
    }
    file.bytesOwner.reset();
}

void CMeshe::CheckPendingFaces() {
    const FileGeometry& file = m_fileGeometry;
    if (file.faces && file.facesUnchecked) CheckFileFaces(LargestIndex(file.faces, size_t(file.faceCount) * 3));
}

void CMeshe::CheckFileFaces(uint16_t largest) {
    FileGeometry& file = m_fileGeometry;
    if (!file.facesUnchecked) return;
    // One comparison for the whole array; only a damaged one is searched for the face to name.
    if (file.faceCount > 0 && largest >= file.facesVertexLimit) {
        for (uint32_t i = 0; i < file.faceCount; ++i)
            for (int corner = 0; corner < 3; ++corner) {
                uint16_t index;
                std::memcpy(&index, file.faces + (size_t(i) * 3 + corner) * 2, sizeof(index));
                if (index >= file.facesVertexLimit)
                    file.facesReader->FailInChunk(file.facesChunkId, file.facesChunkOffset,
                                                  "face %u names vertex %u of a mesh with %u vertices", i, index,
                                                  file.facesVertexLimit);
            }
    }
    file.facesUnchecked = false;
    if (file.faceCount > 0 && int(largest) > highestVertexReference) highestVertexReference = largest;
}

void CMeshe::DropGeometry() {
    CheckPendingFaces();
    std::vector<RenderVertex>().swap(sourceVertices);
    std::vector<RenderVertex>().swap(workingVertices);
    std::vector<Face>().swap(faces);
    m_fileGeometry = FileGeometry{};
}

size_t CMeshe::GetSourceVertexCount() const {
    return m_fileGeometry.positions ? m_fileGeometry.vertexCount : sourceVertices.size();
}

bool CMeshe::Upload(int vertexAlpha) {
    MesheUpload upload;
    if (!BeginUpload(vertexAlpha, upload)) return false;
    upload.WriteVertices(0, upload.vertexCount);
    upload.WriteIndices();
    EndUpload(upload);
    return true;
}

bool CMeshe::BeginUpload(int vertexAlpha, MesheUpload& upload) {
    const FileGeometry& file = m_fileGeometry;
    size_t vertexTotal = GetSourceVertexCount();
    size_t faceTotal = file.faces ? file.faceCount : faces.size();
    if (!m_device || vertexTotal == 0) return false;
    if (!m_vertexBuffer) m_vertexBuffer = m_device->CreateVertexBuffer();
    m_vertexBuffer->Create(false, static_cast<int>(vertexTotal), static_cast<int>(faceTotal * 3), false);
    m_vertexBuffer->SetVertexFormat(kRenderVertexFormat);
    upload = MesheUpload{};
    upload.meshe = this;
    upload.vertexCount = vertexTotal;
    upload.faceCount = faceTotal;
    upload.vertexAlpha = vertexAlpha;
    upload.vertices = static_cast<RenderVertex*>(m_vertexBuffer->LockDiscard());
    upload.cached = m_vertexBuffer->IsLockedMemoryCached();
    if (faceTotal > 0) upload.indices = m_vertexBuffer->LockIndicesDiscard();
    return true;
}

void MesheUpload::WriteVertices(size_t first, size_t end) const {
    if (!vertices || first >= end) return;
    const FileGeometry& file = meshe->GetFileGeometry();
    if (file.positions) {
        // Each vertex is built once, whole, from the file's arrays into the buffer.
        file.BuildVertices(vertices, vertexAlpha, cached, uint32_t(first), uint32_t(end));
        return;
    }
    const RenderVertex* source = meshe->sourceVertices.data();
    if (vertexAlpha < 0) {
        std::memcpy(vertices + first, source + first, (end - first) * sizeof(RenderVertex));
        return;
    }
    uint32_t alpha = uint32_t(vertexAlpha) << 24;
    for (size_t i = first; i < end; ++i) {
        RenderVertex vertex = source[i];
        vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | alpha;
        vertices[i] = vertex;
    }
}

void MesheUpload::WriteIndices() {
    if (!indices || faceCount == 0) return;
    const FileGeometry& file = meshe->GetFileGeometry();
    largestIndex = CopyIndices(indices, file.faces ? file.faces : reinterpret_cast<const unsigned char*>(meshe->faces.data()),
                               faceCount * 3);
}

void CMeshe::EndUpload(const MesheUpload& upload) {
    if (upload.indices) CheckFileFaces(upload.largestIndex);
    else CheckPendingFaces();
    if (upload.vertices) m_vertexBuffer->Unlock();
    if (upload.indices) m_vertexBuffer->UnlockIndices();
}

namespace {

// Vertices written as one piece of shared work (a multiple of 4, about 180 kB).
constexpr uint32_t kPieceVertices = 4096;
// Less work than this is not worth a second thread (about a quarter of a millisecond).
constexpr size_t kSharedWorkBytes = size_t(2) << 20;

struct UploadPiece {
    uint32_t upload;
    uint32_t first;  // vertices first to end - 1; first == end: the indices
    uint32_t end;
};

bool HasSecondProcessor() {
    static const bool second = kWorkerThreads && std::thread::hardware_concurrency() >= 2;
    return second;
}

// Runs doPiece(0) to doPiece(count - 1), each once, on this thread and on a helper thread, the pieces taken
// in turn from a shared counter. The caller never waits for the helper to start (on a busy machine that
// can take longer than the work): once no piece is left it waits only for a piece the helper is doing.
template <typename DoPiece>
void SharePieces(size_t count, const DoPiece& doPiece) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        bool open = true;   // the helper may still join
        bool busy = false;  // the helper has joined and not finished
        std::atomic<size_t> next{0};
    };
    auto shared = std::make_shared<Shared>();
    auto work = [&] {
        for (size_t k = shared->next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = shared->next.fetch_add(1, std::memory_order_relaxed))
            doPiece(k);
    };
    try {
        // The helper holds the counter; it reaches the pieces only between joining and finishing, while
        // this thread is still here to see it finish.
        std::thread([shared, &work] {
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (!shared->open) return;
                shared->busy = true;
            }
            work();
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->busy = false;
            shared->idle.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this one does it all.
    }
    work();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->open = false;
    shared->idle.wait(lock, [&] { return !shared->busy; });
}

}  // namespace

void WriteUploads(std::vector<MesheUpload>& uploads) {
    std::vector<UploadPiece> pieces;
    size_t bytes = 0;
    for (size_t u = 0; u < uploads.size(); ++u) {
        const MesheUpload& upload = uploads[u];
        if (upload.vertices)
            for (uint32_t first = 0; first < upload.vertexCount; first += kPieceVertices)
                pieces.push_back({uint32_t(u), first, uint32_t(std::min<size_t>(first + kPieceVertices, upload.vertexCount))});
        if (upload.indices && upload.faceCount > 0) pieces.push_back({uint32_t(u), 0, 0});
        bytes += (upload.vertices ? upload.vertexCount * sizeof(RenderVertex) : 0) +
                 (upload.indices ? upload.faceCount * sizeof(Face) : 0);
    }
    auto doPiece = [&](size_t k) {
        const UploadPiece& piece = pieces[k];
        if (piece.first == piece.end) uploads[piece.upload].WriteIndices();
        else uploads[piece.upload].WriteVertices(piece.first, piece.end);
    };
    if (bytes >= kSharedWorkBytes) {
        // Memory a lock gave in the cache is not there any more once the buffers locked before it are written.
        for (MesheUpload& upload : uploads) upload.cached = false;
        if (HasSecondProcessor()) {
            SharePieces(pieces.size(), doPiece);
            return;
        }
    }
    for (size_t k = 0; k < pieces.size(); ++k) doPiece(k);
}
