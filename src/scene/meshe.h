// A scene mesh: geometry in the device's vertex layout, box, material, alpha stage, morph,
// level-of-detail and bone data, and the device objects it is drawn from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/device.h"
#include "scene/3d_object_anim.h"
#include "scene/bone.h"

class CMaterial;
class CMdl4Reader;
class CTexture;
class CVertexBuffer;

using Face = std::array<uint16_t, 3>;

class CMeshe;

// A mesh's arrays as the file stores them, read while the file's bytes are held: a mesh that keeps no
// CPU copy is built from them straight into its vertex buffer, so that its geometry is written once.
struct FileGeometry {
    std::shared_ptr<const void> bytesOwner;  // keeps the pointers below valid
    const unsigned char* positions = nullptr;  // 3 floats per vertex; null: no vertices pending
    uint32_t vertexCount = 0;
    const unsigned char* normals = nullptr;  // 3 floats, normalised when built
    uint32_t normalCount = 0;
    const unsigned char* uvs = nullptr;  // 2 floats, for both texture stages
    uint32_t uvCount = 0;
    const unsigned char* colors = nullptr;  // 0x00RRGGBB, given the alpha 0x7F
    uint32_t colorCount = 0;
    const unsigned char* faces = nullptr;  // 3 uint16 each; null: no faces pending
    uint32_t faceCount = 0;
    // Faces are checked where they are first copied rather than in a pass of their own: each index must be
    // below facesVertexLimit (the vertices there were when they were read), else the load ends with a
    // message from facesReader naming their chunk.
    bool facesUnchecked = false;
    uint32_t facesVertexLimit = 0;
    uint32_t facesChunkId = 0;
    size_t facesChunkOffset = 0;
    const CMdl4Reader* facesReader = nullptr;  // kept alive by bytesOwner

    // Vertex i as the arrays give it; entries past an array's count stay 0.
    RenderVertex BuildVertex(uint32_t i) const;
    // Every vertex into `out`, each colour's alpha replaced by vertexAlpha (0-255) unless it is negative.
    // A target that is not in the cache is written past it; `targetCached` says it is.
    void BuildVertices(RenderVertex* out, int vertexAlpha, bool targetCached = false) const {
        BuildVertices(out, vertexAlpha, targetCached, 0, vertexCount);
    }
    // Vertices first to end - 1 into out[first] to out[end - 1]; first a multiple of 4 unless it is the end.
    void BuildVertices(RenderVertex* out, int vertexAlpha, bool targetCached, uint32_t first, uint32_t end) const;
};

// A mesh's geometry on its way into its vertex buffer: CMeshe::BeginUpload locks the buffer's vertices
// and indices, WriteVertices and WriteIndices fill them (from any thread, each range once), and
// CMeshe::EndUpload unlocks them.
struct MesheUpload {
    CMeshe* meshe = nullptr;
    RenderVertex* vertices = nullptr;  // null when the lock gave no memory
    uint16_t* indices = nullptr;       // null when there are no faces or the lock gave no memory
    size_t vertexCount = 0;
    size_t faceCount = 0;
    int vertexAlpha = -1;
    bool cached = false;  // the locked vertices are in the cache
    uint16_t largestIndex = 0;  // of the indices written

    // Vertices first to end - 1 (first a multiple of 4 unless it is the end).
    void WriteVertices(size_t first, size_t end) const;
    void WriteIndices();
};

// Writes every upload's vertices and indices, sharing the work with a second thread when there is a
// second processor and enough of it; what is written does not depend on who writes it.
void WriteUploads(std::vector<MesheUpload>& uploads);

// What a scene modifier hangs on a mesh to act just before its geometry is drawn.
class CMeshePreDraw {
public:
    virtual ~CMeshePreDraw() = default;
    virtual void BeforeDraw(CMeshe* meshe) = 0;
};

class CMeshe : public C3DObjectAnim {
public:
    explicit CMeshe(CRenderDevice* device);
    ~CMeshe() override;

    // The position track's value when there are position keys, else the static position.
    Vector3 GetPosition(float time) const override;

    // Box corners in scene space, held about the pivot with maxima in one corner, minima in the other.
    void SetBox(const Vector3& pivot, const Vector3& cornerA, const Vector3& cornerB);
    // Moves the box by an offset (levels of detail expressed about their root's pivot).
    void ShiftBox(const Vector3& offset);
    CBone* FindBone(const std::string& name) const;
    CRenderDevice* GetDevice() const { return m_device; }
    // Writes the geometry to a new vertex buffer, every colour's alpha replaced by vertexAlpha (0-255)
    // unless it is negative; false when there is no geometry to write.
    bool Upload(int vertexAlpha = -1);
    // Upload in three steps, so that the writes between them may be shared between threads: false when
    // there is no geometry to write (nothing is locked then).
    bool BeginUpload(int vertexAlpha, MesheUpload& upload);
    // Ends the load when the faces written name vertices the mesh does not have.
    void EndUpload(const MesheUpload& upload);
    CVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }

    // Per-frame deformation of meshes that keep a CPU copy; each writes the source vertices.
    // Blends the positions of the morph sequence at the frame.
    void Morph(float frame);
    // Moves the vertices with their bones at the frame; the world matrix becomes the identity.
    void Skin(float frame);
    // Face normals summed per vertex and normalised; a degenerate face adds nothing.
    void RecomputeNormals();
    // Copies the source vertices into the vertex buffer.
    void UploadVertices();

    // Geometry still in the file's bytes becomes sourceVertices and faces (no-op when none is).
    void MaterializeGeometry();
    // Drops the CPU copy and any geometry still in the file's bytes; the counts stay.
    void DropGeometry();
    // Faces still in the file's bytes that were never copied are checked now (see FileGeometry).
    void CheckPendingFaces();
    // Vertices of the mesh, pending or built.
    size_t GetSourceVertexCount() const;
    FileGeometry& GetFileGeometry() { return m_fileGeometry; }
    const FileGeometry& GetFileGeometry() const { return m_fileGeometry; }

    // Geometry. Meshes that keep no CPU copy drop the arrays once uploaded; the counts stay.
    std::vector<RenderVertex> sourceVertices;
    std::vector<RenderVertex> workingVertices;
    std::vector<Face> faces;
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    int faceCount = 0;
    // The highest vertex index that faces or skin weights name; -1 while none do.
    int highestVertexReference = -1;

    std::string materialName;
    CMaterial* material = nullptr;

    Vector3 boxMax, boxMin, boxCenter;
    std::array<Vector3, 8> boxCorners{};
    std::array<Vector3, 8> transformedCorners{};

    bool batchable = true;  // false: keeps a CPU copy of its geometry
    int alphaOp = 1;
    int alphaArg1 = 2;
    int alphaArg2 = 1;

    // Morph data: element 0 of the sequence is the source, element k + 1 the target of index k.
    int morphStart = 0;
    int morphIndex = 0;
    int morphEnd = 0;
    std::vector<CMeshe*> morphSequence;

    // Level of detail: the root holds its levels, itself first, sorted by distance once loaded.
    int lodDistance = 0;
    std::vector<CMeshe*> lodLevels;

    std::vector<std::unique_ptr<CBone>> bones;

    // Drawing.
    int stateBlock = -1;
    CTexture* cubeTexture = nullptr;
    CMeshePreDraw* preDraw = nullptr;  // owned by whoever sets it
    float depth = 0.0f;

private:
    // Finishes the pending check of the file's faces, given the largest index they hold.
    void CheckFileFaces(uint16_t largest);

    CRenderDevice* m_device;
    CVertexBuffer* m_vertexBuffer = nullptr;
    FileGeometry m_fileGeometry;
};
