// Turns a scene read by assimp into the chunks of an MDL4 file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "mdl4_chunk_writer.h"

struct ConvertOptions {
    // Folder of the input file: texture names under it are written relative to it.
    std::string inputFolder;
    // Called with a line of progress or a warning; may be empty.
    std::function<void(const std::string&)> progress;
    std::function<void(const std::string&)> warning;
    // The whole scene made upright (a model whose up axis is z) and sized before anything is written.
    bool upIsZ = false;
    float scale = 1.0f;
    // A camera framing the whole model at frame 0, and a dynamic light over its shoulder.
    bool addCamera = false;
    bool addLight = false;
    // When set, the name each material map is written under, from the material's name and the map's path as
    // the model gives it; "" leaves the map out. Unset, names are written relative to the input's folder.
    std::function<std::string(const std::string& material, const std::string& path)> textureName;
};

struct ConvertSummary {
    int meshes = 0;
    int cameras = 0;
    int lights = 0;
    int dummies = 0;
    int materials = 0;
    uint64_t vertices = 0;
    uint64_t faces = 0;
    uint32_t frameCount = 0;
};

class CSceneConverter {
public:
    static constexpr int kFramesPerSecond = 30;
    // Faces hold 16-bit vertex indices.
    static constexpr uint32_t kMaxMeshVertices = 65535;
    // Inputs with more vertices than this report each mesh as it is written.
    static constexpr uint64_t kProgressVertices = 65536;

    CSceneConverter(const aiScene& scene, ConvertOptions options);

    void Write(CMdl4ChunkWriter& writer);
    const ConvertSummary& Summary() const { return m_summary; }

    // One piece of an assimp mesh small enough for 16-bit indices.
    struct MeshPart {
        std::vector<uint32_t> vertices;  // source vertex indices
        std::vector<uint16_t> faces;     // three part-local indices per face
    };
    static std::vector<MeshPart> SplitMesh(const aiMesh& mesh, uint32_t maxVertices = kMaxMeshVertices);

private:
    struct NodeInfo {
        const aiNode* node = nullptr;
        std::string name;
        std::string parentName;
        const aiNode* writtenParent = nullptr;
        bool tracked = false;   // carries key tracks of its transform relative to its parent
        const aiNodeAnim* channel = nullptr;
        const aiCamera* camera = nullptr;
        const aiLight* light = nullptr;
    };

    void CollectNodes();
    void CollectNode(const aiNode* node, const aiNode* writtenParent, bool rootSkipped);
    void MarkTracked();
    std::string UniqueName(const std::string& wanted);
    // The name of an object's piece after its first: "cube.1", "cube.2" ...
    std::string PieceName(const std::string& object, int piece);

    const aiNodeAnim* ChannelOf(const aiNode* node) const;
    aiMatrix4x4 NodeLocal(const aiNode* node, uint32_t frame) const;
    aiMatrix4x4 Global(const aiNode* node, uint32_t frame) const;
    aiMatrix4x4 StaticGlobal(const aiNode* node) const;
    // The transform the player combines for a tracked node: relative to its written parent.
    aiMatrix4x4 TrackedLocal(const NodeInfo& info, uint32_t frame) const;

    void WriteNode(CMdl4ChunkWriter& writer, const NodeInfo& info);
    void WriteMeshPart(CMdl4ChunkWriter& writer, const NodeInfo& info, const aiMesh& mesh, const MeshPart& part,
                       const std::string& name);
    void WriteBones(CMdl4ChunkWriter& writer, const aiMesh& mesh, const MeshPart& part,
                    const aiMatrix4x4& meshGlobal);
    void WriteCamera(CMdl4ChunkWriter& writer, const NodeInfo& info);
    void WriteLight(CMdl4ChunkWriter& writer, const NodeInfo& info);
    void WriteDummy(CMdl4ChunkWriter& writer, const NodeInfo& info);
    void WriteMaterial(CMdl4ChunkWriter& writer, unsigned index);
    void WriteUserProperties(CMdl4ChunkWriter& writer, const aiNode* node);
    // The added camera and light, placed from the box of every mesh at frame 0.
    void WriteFramingCameraAndLight(CMdl4ChunkWriter& writer);
    void WriteLocalTracks(CMdl4ChunkWriter& writer, const NodeInfo& info, const std::string& name);
    void WriteScenePositionTrack(CMdl4ChunkWriter& writer, const std::string& name,
                                 const std::function<aiVector3D(uint32_t)>& position,
                                 const std::function<float(uint32_t)>& roll);

    std::string MaterialName(unsigned index);
    void Warn(const std::string& text) const;

    const aiScene& m_scene;
    ConvertOptions m_options;
    aiMatrix4x4 m_sceneTransform;  // above the top node, in the player's frame
    ConvertSummary m_summary;
    const aiAnimation* m_animation = nullptr;
    double m_ticksPerFrame = 0.0;
    uint32_t m_frameCount = 1;
    bool m_rootWritten = false;
    bool m_reportProgress = false;
    int m_meshPartsWritten = 0;
    int m_meshPartsTotal = 0;
    std::vector<NodeInfo> m_nodes;  // in depth-first order, parents before children
    std::map<const aiNode*, size_t> m_nodeIndex;
    std::map<std::string, int> m_usedNames;  // lower-cased: the player matches tracks without case
    std::map<unsigned, std::string> m_materialNames;
    std::set<std::string> m_cameraNames;
    std::vector<unsigned> m_materialsUsed;
};
