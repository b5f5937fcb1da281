// Builds MDL4 scene files in memory for tests, fuzz seeds and benchmarks: chunks with payloads and
// children, typed writers for every chunk kind, and header fields that can be damaged on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Chunk ids as the format numbers them (kept apart from the player's own table, so each checks the other).
namespace mdl4id {
constexpr uint32_t kRoot = 0x00000001, kMeshe = 0x00010001, kCamera = 0x00010002, kLight = 0x00010003,
                   kMaterial = 0x00010004, kDummy = 0x00010005, kUserProperties = 0x00100000,
                   kPositions = 0x00110001, kNormals = 0x00110002, kTextureCoordinates = 0x00110003,
                   kFaces = 0x00110004, kColors = 0x00110006, kTrackSet = 0x00110007, kBone = 0x00120011,
                   kBonePositionKeys = 0x00120022, kBoneRotationKeys = 0x00120021, kSkinWeights = 0x00120002,
                   kPositionKeys = 0x00210001, kRotationKeys = 0x00210002, kScaleKeys = 0x00210003,
                   kFovKeys = 0x00210004, kRollKeys = 0x00210005, kColorKeys = 0x00210006,
                   kOuterConeKeys = 0x00210007, kInnerConeKeys = 0x00210008;
}  // namespace mdl4id

using Float3 = std::array<float, 3>;

class Mdl4Chunk {
public:
    explicit Mdl4Chunk(uint32_t id) : m_id(id) {}

    Mdl4Chunk& U8(uint8_t value);
    Mdl4Chunk& U16(uint16_t value);
    Mdl4Chunk& U32(uint32_t value);
    Mdl4Chunk& Float(float value);
    Mdl4Chunk& Vec3(const Float3& value);
    // A uint32 byte count and the bytes (which may hold zeros).
    Mdl4Chunk& String(const std::string& text);
    Mdl4Chunk& Raw(const std::vector<unsigned char>& bytes);
    Mdl4Chunk& Add(Mdl4Chunk child);

    // Damage: header fields written as given instead of as computed.
    Mdl4Chunk& WithTotalSize(uint32_t size);
    Mdl4Chunk& WithPayloadSize(uint32_t size);
    Mdl4Chunk& WithChildCount(uint32_t count);

    uint32_t Id() const { return m_id; }
    size_t PayloadSize() const { return m_payload.size(); }
    // The chunk's bytes: header, children, payload.
    std::vector<unsigned char> Bytes() const;

private:
    uint32_t m_id;
    std::vector<unsigned char> m_payload;
    std::vector<Mdl4Chunk> m_children;
    std::optional<uint32_t> m_totalSize, m_payloadSize, m_childCount;
};

// The header (magic and version) followed by the root chunk.
std::vector<unsigned char> BuildMdl4(const Mdl4Chunk& root, uint32_t version = 0, const std::string& magic = "MDL4");

struct Mdl4Key {
    uint32_t frame;
    std::vector<float> values;
};
struct Mdl4Weights {
    std::string bone;
    std::vector<std::pair<uint32_t, float>> pairs;
};

namespace mdl4 {
Mdl4Chunk Root(uint32_t frames);
Mdl4Chunk Meshe(const std::string& name, const std::string& parent = "", const std::string& material = "",
                Float3 pivot = {}, Float3 cornerA = {-1, -1, -1}, Float3 cornerB = {1, 1, 1});
Mdl4Chunk Positions(const std::vector<Float3>& positions);
Mdl4Chunk Normals(const std::vector<Float3>& normals);
Mdl4Chunk TextureCoordinates(const std::vector<std::array<float, 2>>& uvs);
Mdl4Chunk Faces(const std::vector<std::array<uint16_t, 3>>& faces);
Mdl4Chunk Colors(const std::vector<uint32_t>& colors);
Mdl4Chunk Camera(const std::string& name, const std::string& parent, Float3 position, float fov, float roll,
                 const std::string& targetParent, Float3 target);
Mdl4Chunk Light(const std::string& name, const std::string& parent = "", bool spot = false, Float3 position = {},
                Float3 target = {}, float inner = 0, float outer = 0, Float3 color = {1, 1, 1}, float strength = 20);
Mdl4Chunk Material(const std::string& name, const std::vector<std::pair<std::string, std::string>>& maps = {},
                   uint8_t transparency = 0, Float3 diffuse = {1, 1, 1}, Float3 emissive = {}, Float3 specular = {},
                   bool wireframe = false, bool flat = false, float specularLevel = 0, float specularPower = 0);
Mdl4Chunk Dummy(const std::string& name, const std::string& parent = "", Float3 position = {});
Mdl4Chunk UserProperties(const std::string& text);
Mdl4Chunk TrackSet(const std::string& name);
// Keys of any key chunk id: each key's frame and its values (as many as the chunk kind takes).
Mdl4Chunk Keys(uint32_t id, const std::vector<Mdl4Key>& keys);
Mdl4Chunk Bone(const std::string& name, const std::string& parent, const std::array<float, 16>& matrix);
Mdl4Chunk SkinWeights(const std::vector<Mdl4Weights>& groups);

// A unit cube's geometry: 8 positions and 12 faces.
std::vector<Float3> CubePositions(float half = 1.0f);
std::vector<std::array<uint16_t, 3>> CubeFaces();
// A mesh chunk with a cube's positions and faces as children.
Mdl4Chunk CubeMeshe(const std::string& name, Float3 pivot = {}, const std::string& material = "");
// A scene of `meshes` meshes of `vertices` vertices each, with normals, uvs, faces and a position track
// (benchmarks: the size grows with both).
std::vector<unsigned char> BuildLargeScene(int meshes, int vertices);
}  // namespace mdl4
