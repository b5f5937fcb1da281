// Writes the bytes of an MDL4 file: the header, then one tree of chunks whose sizes are filled in as
// each chunk is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Chunk ids of the MDL4 format.
namespace Mdl4Chunk {
constexpr uint32_t kRoot = 0x00000001;
constexpr uint32_t kMesh = 0x00010001;
constexpr uint32_t kCamera = 0x00010002;
constexpr uint32_t kLight = 0x00010003;
constexpr uint32_t kMaterial = 0x00010004;
constexpr uint32_t kDummy = 0x00010005;
constexpr uint32_t kUserProperties = 0x00100000;
constexpr uint32_t kVertexPositions = 0x00110001;
constexpr uint32_t kVertexNormals = 0x00110002;
constexpr uint32_t kTextureCoordinates = 0x00110003;
constexpr uint32_t kFaces = 0x00110004;
constexpr uint32_t kVertexColours = 0x00110006;
constexpr uint32_t kTrackSet = 0x00110007;
constexpr uint32_t kBone = 0x00120011;
constexpr uint32_t kBonePositionKeys = 0x00120022;
constexpr uint32_t kBoneRotationKeys = 0x00120021;
constexpr uint32_t kSkinWeights = 0x00120002;
constexpr uint32_t kPositionKeys = 0x00210001;
constexpr uint32_t kRotationKeys = 0x00210002;
constexpr uint32_t kScaleKeys = 0x00210003;
constexpr uint32_t kFieldOfViewKeys = 0x00210004;
constexpr uint32_t kRollKeys = 0x00210005;
constexpr uint32_t kColourKeys = 0x00210006;
constexpr uint32_t kOuterConeKeys = 0x00210007;
constexpr uint32_t kInnerConeKeys = 0x00210008;
}  // namespace Mdl4Chunk

// A chunk's payload comes after its children in the file, so each open chunk collects its payload
// aside while its children go straight to the output; closing the chunk appends the payload and
// patches the header. Payload writes go to the innermost open chunk.
class CMdl4ChunkWriter {
public:
    static constexpr uint32_t kVersion = 0;

    CMdl4ChunkWriter();

    void BeginChunk(uint32_t id);
    void EndChunk();

    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteFloat(float value);
    void WriteFloats(const float* values, size_t count);
    void WriteString(const std::string& text);
    // 16 float32, row after row.
    void WriteMatrix(const float (&rows)[16]);

    // The finished file; every chunk must have been closed.
    const std::vector<uint8_t>& Bytes() const;

private:
    struct OpenChunk {
        size_t offset;
        uint32_t childCount;
        std::vector<uint8_t> payload;
    };

    std::vector<uint8_t>& Payload();
    void PatchU32(size_t offset, uint64_t value);

    std::vector<uint8_t> m_bytes;
    std::vector<OpenChunk> m_open;
    bool m_hasRoot = false;
};
