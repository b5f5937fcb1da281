// Writes the bytes of an MDL4 file.
#include "mdl4_chunk_writer.h"

#include <cstring>
#include <limits>

#include "base/error.h"

namespace {

// Four 32-bit fields: the id, the size of the whole chunk, the size of its payload and the number
// of its children.
constexpr size_t kChunkHeaderSize = 16;

// Lowest byte first whatever the host's byte order: 0x00010002 becomes 02 00 01 00.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

// The signature and version take 8 bytes, so the root chunk starts at offset 8.
CMdl4ChunkWriter::CMdl4ChunkWriter() {
    for (char c : {'M', 'D', 'L', '4'}) m_bytes.push_back(static_cast<uint8_t>(c));
    AppendU32(m_bytes, kVersion);
}

void CMdl4ChunkWriter::BeginChunk(uint32_t id) {
    if (m_open.empty()) {
        // The reader reads one root chunk and ignores whatever follows it.
        if (m_hasRoot) ThrowError("MDL4 writer: a second root chunk");
        m_hasRoot = true;
    } else {
        // Counts direct children only; a grandchild is counted by its own parent.
        ++m_open.back().childCount;
    }
    // The offset is taken before the header is appended, so it points at the id and EndChunk can
    // find the fields to patch.
    m_open.push_back({m_bytes.size(), 0, {}});
    AppendU32(m_bytes, id);
    m_bytes.resize(m_bytes.size() + kChunkHeaderSize - 4, 0);
}

// By now all children are in m_bytes, so adding the payload completes the chunk. A childless root
// at offset 8 with 5 payload bytes ends at 29: its size is 21, header included, its payload size 5
// and its child count 0.
void CMdl4ChunkWriter::EndChunk() {
    if (m_open.empty()) ThrowError("MDL4 writer: no chunk to close");
    OpenChunk chunk = std::move(m_open.back());
    m_open.pop_back();
    m_bytes.insert(m_bytes.end(), chunk.payload.begin(), chunk.payload.end());
    PatchU32(chunk.offset + 4, m_bytes.size() - chunk.offset);
    PatchU32(chunk.offset + 8, chunk.payload.size());
    PatchU32(chunk.offset + 12, chunk.childCount);
}

// Takes 64 bits so that an oversized value is caught here instead of being cut off at the call.
void CMdl4ChunkWriter::PatchU32(size_t offset, uint64_t value) {
    if (value > std::numeric_limits<uint32_t>::max()) ThrowError("MDL4 writer: a chunk larger than 4 GB");
    for (int index = 0; index < 4; ++index) m_bytes[offset + index] = static_cast<uint8_t>(value >> (8 * index));
}

// The reference holds only until the next BeginChunk or EndChunk, which may move or remove the
// entry it points into.
std::vector<uint8_t>& CMdl4ChunkWriter::Payload() {
    if (m_open.empty()) ThrowError("MDL4 writer: payload outside a chunk");
    return m_open.back().payload;
}

void CMdl4ChunkWriter::WriteU8(uint8_t value) { Payload().push_back(value); }

void CMdl4ChunkWriter::WriteU16(uint16_t value) {
    std::vector<uint8_t>& payload = Payload();
    payload.push_back(static_cast<uint8_t>(value));
    payload.push_back(static_cast<uint8_t>(value >> 8));
}

void CMdl4ChunkWriter::WriteU32(uint32_t value) { AppendU32(Payload(), value); }

void CMdl4ChunkWriter::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteU32(bits);
}

void CMdl4ChunkWriter::WriteFloats(const float* values, size_t count) {
    for (size_t index = 0; index < count; ++index) WriteFloat(values[index]);
}

// The length counts bytes and no terminator follows; an empty string is four zero bytes.
void CMdl4ChunkWriter::WriteString(const std::string& text) {
    if (text.size() > std::numeric_limits<uint32_t>::max()) ThrowError("MDL4 writer: a string longer than 4 GB");
    WriteU32(static_cast<uint32_t>(text.size()));
    std::vector<uint8_t>& payload = Payload();
    payload.insert(payload.end(), text.begin(), text.end());
}

void CMdl4ChunkWriter::WriteMatrix(const float (&rows)[16]) { WriteFloats(rows, 16); }

const std::vector<uint8_t>& CMdl4ChunkWriter::Bytes() const {
    if (!m_open.empty()) ThrowError("MDL4 writer: %zu chunks left open", m_open.size());
    return m_bytes;
}
