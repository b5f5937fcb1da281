// Reads MDL4 bytes back into a tree of chunks, independently of the player's reader, checking every
// size on the way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Parses the bytes of an MDL4 file into nested chunks for the tests and turns bad sizes and
// overlong reads into test failures. WalkMdl4 checks the eight-byte header and hands the rest to
// Walk, which recurses through the children before it copies the payload stored behind them. The
// finished tree owns its bytes, while the results of FindChunks and FindChild point into it, so
// the tree must outlive them. A PayloadReader then takes one payload field by field, in the order
// in which the fields lie.
struct WalkedChunk {
    uint32_t id = 0;
    std::vector<uint8_t> payload;
    std::vector<WalkedChunk> children;
};

// Typed reads from one payload; a read past its end fails the test and yields zeros.
class PayloadReader {
public:
    // Keeps a reference, so the payload must outlive the reader.
    explicit PayloadReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
    uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
    uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
    float Float() {
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // A four-byte length comes first and no terminator follows: "Tip" takes 4 + 3 = 7 bytes.
    std::string String() {
        uint32_t size = U32();
        if (!Has(size)) return {};
        std::string text(m_bytes.begin() + m_offset, m_bytes.begin() + m_offset + size);
        m_offset += size;
        return text;
    }
    bool AtEnd() const { return m_offset == m_bytes.size(); }

private:
    bool Has(size_t size) {
        if (m_offset + size <= m_bytes.size()) return true;
        ADD_FAILURE() << "payload read past its end at " << m_offset << " (+" << size << " of " << m_bytes.size() << ")";
        // Jumping to the end makes later reads of one byte or more fail too, instead of returning
        // misaligned data.
        m_offset = m_bytes.size();
        return false;
    }
    uint64_t Little(int size) {
        if (!Has(size)) return 0;
        uint64_t value = 0;
        // Lowest byte first: 30, 0, 0, 0 reads as 30.
        for (int index = 0; index < size; ++index) value |= uint64_t(m_bytes[m_offset + index]) << (8 * index);
        m_offset += size;
        return value;
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_offset = 0;
};

namespace chunk_walker_detail {

// Has no bounds check of its own: the caller makes sure that four bytes remain at offset.
inline uint32_t At(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

inline bool Walk(const std::vector<uint8_t>& bytes, size_t offset, size_t limit, WalkedChunk& chunk, size_t* size) {
    // The subtraction is unsigned and needs offset <= limit, which the size checks on the
    // enclosing chunk uphold.
    if (limit - offset < 16) {
        ADD_FAILURE() << "chunk header past its parent at " << offset;
        return false;
    }
    chunk.id = At(bytes, offset);
    uint32_t total = At(bytes, offset + 4), payload = At(bytes, offset + 8), children = At(bytes, offset + 12);
    if (total < 16 || total > limit - offset || payload > total - 16) {
        ADD_FAILURE() << "chunk " << std::hex << chunk.id << " at " << std::dec << offset << " has sizes " << total
                      << "/" << payload << " inside " << (limit - offset);
        return false;
    }
    // The total counts header, children and payload, and the payload comes last. With total 51 and
    // payload 10, the children fill bytes 16 to 40 of the chunk.
    size_t childEnd = offset + total - payload;
    size_t next = offset + 16;
    for (uint32_t index = 0; index < children; ++index) {
        WalkedChunk child;
        size_t childSize = 0;
        if (!Walk(bytes, next, childEnd, child, &childSize)) return false;
        chunk.children.push_back(std::move(child));
        next += childSize;
    }
    // No child can run past childEnd, so a mismatch means that the declared children leave a gap
    // before the payload.
    if (next != childEnd) {
        ADD_FAILURE() << "chunk " << std::hex << chunk.id << std::dec << ": children end at " << next
                      << ", payload starts at " << childEnd;
        return false;
    }
    chunk.payload.assign(bytes.begin() + childEnd, bytes.begin() + offset + total);
    *size = total;
    return true;
}

inline void Collect(const WalkedChunk& chunk, uint32_t id, std::vector<const WalkedChunk*>& out) {
    if (chunk.id == id) out.push_back(&chunk);
    for (const WalkedChunk& child : chunk.children) Collect(child, id, out);
}

}  // namespace chunk_walker_detail

// The whole file: header, then a root chunk that must end exactly at the end of the bytes.
inline bool WalkMdl4(const std::vector<uint8_t>& bytes, WalkedChunk& root) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "MDL4", 4) != 0 || chunk_walker_detail::At(bytes, 4) != 0) {
        ADD_FAILURE() << "no MDL4 header of version 0";
        return false;
    }
    size_t size = 0;
    if (!chunk_walker_detail::Walk(bytes, 8, bytes.size(), root, &size)) return false;
    // Trailing bytes fail the test, yet the result stays true because the tree is complete.
    EXPECT_EQ(8 + size, bytes.size()) << "bytes after the root chunk";
    return true;
}

// Every chunk with this id, depth first, the root included.
inline std::vector<const WalkedChunk*> FindChunks(const WalkedChunk& root, uint32_t id) {
    std::vector<const WalkedChunk*> out;
    chunk_walker_detail::Collect(root, id, out);
    return out;
}

// Looks at direct children only and returns the first match, or null.
inline const WalkedChunk* FindChild(const WalkedChunk& parent, uint32_t id) {
    for (const WalkedChunk& child : parent.children)
        if (child.id == id) return &child;
    return nullptr;
}
