// Reads an MDL4 chunk tree into a scene: one handler per chunk id, and the objects the data chunks
// that follow fill in.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

class CBone;
class CMdl4Reader;
class CMeshe;
class CObjectTracks;
class CScene;
class C3DObject;
struct FileGeometry;
struct Key;

// Chunk ids; the upper 16 bits group them (objects, user data, geometry and track sets, skin, keys).
enum Mdl4ChunkId : uint32_t {
    kChunkRoot = 0x00000001,
    kChunkMeshe = 0x00010001,
    kChunkCamera = 0x00010002,
    kChunkLight = 0x00010003,
    kChunkMaterial = 0x00010004,
    kChunkDummy = 0x00010005,
    kChunkUserProperties = 0x00100000,
    kChunkPositions = 0x00110001,
    kChunkNormals = 0x00110002,
    kChunkTextureCoordinates = 0x00110003,
    kChunkFaces = 0x00110004,
    kChunkColors = 0x00110006,
    kChunkTrackSet = 0x00110007,
    kChunkBone = 0x00120011,
    kChunkBonePositionKeys = 0x00120022,
    kChunkBoneRotationKeys = 0x00120021,
    kChunkSkinWeights = 0x00120002,
    kChunkPositionKeys = 0x00210001,
    kChunkRotationKeys = 0x00210002,
    kChunkScaleKeys = 0x00210003,
    kChunkFovKeys = 0x00210004,
    kChunkRollKeys = 0x00210005,
    kChunkColorKeys = 0x00210006,
    kChunkOuterConeKeys = 0x00210007,
    kChunkInnerConeKeys = 0x00210008,
};

class CMdl4Loader {
public:
    // Reads the file's objects into the scene as its chunks give them: picks the loader by the file's extension,
    // then walks the chunk tree. Mesh geometry stays in the file's bytes, which the meshes keep alive.
    static void ReadFile(CScene& scene, const std::string& path);

    // Geometry stays in the file's bytes, kept alive by the file's reader, until the meshes build or upload
    // it; the reader also names the chunk of faces found damaged when they are copied.
    CMdl4Loader(CScene& scene, std::shared_ptr<const CMdl4Reader> file);

    // Reads child `index` of the reader's current chunk (the root when none is open), its payload
    // first, then its children depth first.
    void Walk(CMdl4Reader& reader, uint32_t index);

    using Handler = void (CMdl4Loader::*)(CMdl4Reader& reader);
    static const std::map<uint32_t, Handler>& Table();

private:
    void ReadRoot(CMdl4Reader& reader);
    void ReadMeshe(CMdl4Reader& reader);
    void ReadCamera(CMdl4Reader& reader);
    void ReadLight(CMdl4Reader& reader);
    void ReadMaterial(CMdl4Reader& reader);
    void ReadDummy(CMdl4Reader& reader);
    void ReadUserProperties(CMdl4Reader& reader);
    void ReadPositions(CMdl4Reader& reader);
    void ReadNormals(CMdl4Reader& reader);
    void ReadTextureCoordinates(CMdl4Reader& reader);
    void ReadFaces(CMdl4Reader& reader);
    void ReadColors(CMdl4Reader& reader);
    void ReadTrackSet(CMdl4Reader& reader);
    void ReadBone(CMdl4Reader& reader);
    void ReadBonePositionKeys(CMdl4Reader& reader);
    void ReadBoneRotationKeys(CMdl4Reader& reader);
    void ReadSkinWeights(CMdl4Reader& reader);
    void ReadPositionKeys(CMdl4Reader& reader);
    void ReadRotationKeys(CMdl4Reader& reader);
    void ReadScaleKeys(CMdl4Reader& reader);
    void ReadFovKeys(CMdl4Reader& reader);
    void ReadRollKeys(CMdl4Reader& reader);
    void ReadColorKeys(CMdl4Reader& reader);
    void ReadOuterConeKeys(CMdl4Reader& reader);
    void ReadInnerConeKeys(CMdl4Reader& reader);

    CMeshe* RequireMeshe(CMdl4Reader& reader, const char* what) const;
    CObjectTracks* RequireTracks(CMdl4Reader& reader) const;
    CBone* RequireBone(CMdl4Reader& reader) const;
    // A per-vertex array of the current mesh: refused when longer than its vertices.
    uint32_t ReadVertexCount(CMdl4Reader& reader, CMeshe* meshe, size_t recordSize, const char* what) const;
    bool KeepInFile(CMeshe* meshe, const unsigned char* FileGeometry::*array) const;

    CScene& m_scene;
    std::shared_ptr<const CMdl4Reader> m_file;
    CMeshe* m_meshe = nullptr;
    CObjectTracks* m_tracks = nullptr;
    CBone* m_bone = nullptr;
    C3DObject* m_object = nullptr;
};
