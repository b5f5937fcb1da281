// The MDL4 scene file's header and chunk tree: positions a read pointer inside one chunk's payload and
// refuses any size, count or offset that would take it outside the chunk, its parent or the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/file.h"

class CMdl4Reader {
public:
    static constexpr size_t kHeaderSize = 8;
    static constexpr size_t kChunkHeaderSize = 16;
    // Real scenes nest a handful of levels; a deeper tree is damage, and the walk recurses.
    static constexpr size_t kMaxDepth = 64;

    // Opens the file through the file system and checks its magic and version (each failure throws).
    CMdl4Reader(const std::string& path, uint32_t expectedVersion);
    CMdl4Reader(const CMdl4Reader&) = delete;
    CMdl4Reader& operator=(const CMdl4Reader&) = delete;

    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetPath() const { return m_path; }

    // Enters child `index` of the current chunk (the root chunk when none is open), puts the read
    // pointer at its payload and answers its id.
    uint32_t ReadChunk(uint32_t index);
    uint32_t GetChildCount() const;
    uint32_t GetChunkId() const;
    // Offset of the current chunk from the start of the chunk area.
    size_t GetChunkOffset() const;
    size_t GetDepth() const { return m_stack.size(); }
    void LeaveChunk();

    // Typed reads inside the current payload.
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    float ReadFloat();
    std::array<float, 16> ReadMatrix();
    void SkipBlock64();
    std::string ReadString();
    // A uint32 count of records of recordSize bytes each, refused when the rest of the payload cannot
    // hold them, so that callers may allocate for it.
    uint32_t ReadCount(size_t recordSize);
    // `count` records of recordSize bytes in one checked step; the caller decodes them.
    const unsigned char* ReadRecords(uint32_t count, size_t recordSize) { return Take(size_t(count) * recordSize); }
    size_t PayloadLeft() const { return m_payloadEnd - m_position; }

    // Ends the load with a message naming the file, the current chunk and its offset.
    [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The same for a chunk read earlier (its id and absolute offset, as GetChunkId and GetChunkFileOffset
    // gave them while it was current).
    [[noreturn]] void FailInChunk(uint32_t id, size_t fileOffset, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));
    size_t GetChunkFileOffset() const { return m_stack.empty() ? 0 : m_stack.back().offset; }

private:
    struct Frame {
        size_t offset;       // absolute, in the file
        uint32_t id;
        uint32_t payloadSize;
        uint32_t totalSize;
        uint32_t childCount;
        // The last child located, so that walking children in order does not rescan from the first.
        uint32_t lastChild;
        size_t lastChildOffset;
    };

    const unsigned char* Take(size_t count);

    std::string m_path;
    CFile m_file;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    size_t m_payloadEnd = 0;
    std::vector<Frame> m_stack;
};
