// The MDL4 header and chunk tree, read from the file's bytes in memory with every size checked first.
#include "scene/mdl4_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "resources/file.h"

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters: 01 02 00 00 gives
// 513. Each byte is widened before the shift, because a high byte shifted by 24 as a signed int
// could overflow.
uint32_t LoadU32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

CMdl4Reader::CMdl4Reader(const std::string& path, uint32_t expectedVersion) : m_path(path) {
    // Every chunk is walked and every array read.
    if (!m_file.Open(path, FileReading::Whole)) ThrowUserError("Unable to open [%s]%s", path.c_str(), LeftOutArchivesNote().c_str());
    m_data = m_file.Data();
    m_size = m_file.Size();
    // The size is tested first so that the comparison does not read past a file shorter than the
    // magic.
    if (m_size < 4 || std::memcmp(m_data, "MDL4", 4) != 0)
        ThrowUserError("File [%s] is not a valid KyrelMDL4 file.", path.c_str());
    if (m_size < kHeaderSize) ThrowUserError("File [%s] is not a valid KyrelMDL4 file.", path.c_str());
    uint32_t version = LoadU32(m_data + 4);
    if (version != expectedVersion)
        ThrowUserError("Invalid version for File [%s] (Is %X, expected %X)", path.c_str(), version, expectedVersion);
    // Position and end are equal, so the payload is empty and no field can be read until ReadChunk
    // opens a chunk.
    m_position = kHeaderSize;
    m_payloadEnd = kHeaderSize;
}

namespace {

std::string Detail(const char* format, va_list arguments) {
    // A longer message is cut to 255 characters; vsnprintf ends it with a zero either way.
    char detail[256];
    std::vsnprintf(detail, sizeof(detail), format, arguments);
    return detail;
}

}  // namespace

void CMdl4Reader::Fail(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    std::string detail = Detail(format, arguments);
    va_end(arguments);
    // With no chunk open there is no id to report, so the message gives the start of the chunk
    // area.
    if (m_stack.empty())
        ThrowUserError("MDL4 file [%s] is damaged: %s (at offset %zu).", m_path.c_str(), detail.c_str(), kHeaderSize);
    // The finished text is passed as an argument, not as the format, since names from the file may
    // contain percent signs.
    FailInChunk(m_stack.back().id, m_stack.back().offset, "%s", detail.c_str());
}

void CMdl4Reader::FailInChunk(uint32_t id, size_t fileOffset, const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    std::string detail = Detail(format, arguments);
    va_end(arguments);
    ThrowUserError("MDL4 file [%s] is damaged: %s (chunk 0x%08X at offset %zu).", m_path.c_str(), detail.c_str(), id,
                   fileOffset);
}

uint32_t CMdl4Reader::ReadChunk(uint32_t index) {
    if (m_stack.size() >= kMaxDepth) Fail("chunks nested deeper than %zu levels", kMaxDepth);
    // The region the chunk must lie in: the file after the header for the root, else the parent's
    // children area (between its header and its payload).
    size_t start = kHeaderSize;
    size_t end = m_size;
    size_t offset = start;
    uint32_t skipFrom = 0;
    // This points into m_stack, so it must not be used after the push_back below, which may move
    // the frames.
    Frame* parent = m_stack.empty() ? nullptr : &m_stack.back();
    if (parent) {
        if (index >= parent->childCount) Fail("child %u asked of a chunk with %u children", index, parent->childCount);
        start = parent->offset + kChunkHeaderSize;
        // The payload sits at the end of a chunk. A parent at offset 8 with 100 bytes in all and a
        // 20-byte payload has its children between 24 and 88.
        end = parent->offset + parent->totalSize - parent->payloadSize;
        offset = start;
        // Asking for the same child or a later one resumes from the last one found; an earlier
        // index starts again from the first.
        if (parent->lastChild != UINT32_MAX && parent->lastChild <= index) {
            skipFrom = parent->lastChild;
            offset = parent->lastChildOffset;
        }
    } else if (index != 0) {
        Fail("there is only one root chunk");
    }
    for (uint32_t i = skipFrom; i <= index; ++i) {
        // The subtraction cannot wrap: offset starts inside the region and moves on only by sizes
        // already found to fit in it.
        if (end - offset < kChunkHeaderSize)
            Fail("child %u at offset %zu does not fit inside its parent (%zu bytes left)", i, offset, end - offset);
        uint32_t total = LoadU32(m_data + offset + 4);
        // A chunk's total covers its header, children and payload. The lower bound also makes
        // every step of the scan move forward.
        if (total < kChunkHeaderSize || total > end - offset)
            Fail("child %u at offset %zu claims %u bytes, its parent holds %zu", i, offset, total, end - offset);
        if (i == index) break;
        offset += total;
    }
    if (parent) {
        parent->lastChild = index;
        parent->lastChildOffset = offset;
    }

    Frame frame;
    frame.offset = offset;
    frame.id = LoadU32(m_data + offset);
    frame.totalSize = LoadU32(m_data + offset + 4);
    frame.payloadSize = LoadU32(m_data + offset + 8);
    frame.childCount = LoadU32(m_data + offset + 12);
    frame.lastChild = UINT32_MAX;
    frame.lastChildOffset = 0;
    // Pushed before the two checks below so that their failures name this chunk and not its
    // parent.
    m_stack.push_back(frame);
    if (frame.payloadSize > frame.totalSize - kChunkHeaderSize)
        Fail("payload of %u bytes in a chunk of %u bytes", frame.payloadSize, frame.totalSize);
    // Dividing the room left avoids a product that could overflow. With 100 bytes in all and a
    // 20-byte payload, 64 bytes remain, enough for at most 4 child headers.
    if (frame.childCount > (frame.totalSize - kChunkHeaderSize - frame.payloadSize) / kChunkHeaderSize)
        Fail("%u children cannot fit in %u bytes", frame.childCount,
             frame.totalSize - uint32_t(kChunkHeaderSize) - frame.payloadSize);
    m_payloadEnd = offset + frame.totalSize;
    m_position = m_payloadEnd - frame.payloadSize;
    // The next sibling's header lies just past this chunk, seldom in the cache: it is fetched while this chunk
    // is read, rather than when the walk reaches it.
    if (end - m_payloadEnd >= kChunkHeaderSize) __builtin_prefetch(m_data + m_payloadEnd);
    return frame.id;
}

uint32_t CMdl4Reader::GetChildCount() const { return m_stack.empty() ? 0 : m_stack.back().childCount; }
uint32_t CMdl4Reader::GetChunkId() const { return m_stack.empty() ? 0 : m_stack.back().id; }
// Relative to the end of the file header, so the root answers 0; with no chunk open the answer is
// 0 as well.
size_t CMdl4Reader::GetChunkOffset() const { return m_stack.empty() ? 0 : m_stack.back().offset - kHeaderSize; }

// Leaving a child does not return to where the parent's payload was being read, so a parent's
// fields must be read before its children are entered.
void CMdl4Reader::LeaveChunk() {
    if (m_stack.empty()) return;
    m_stack.pop_back();
    // Reads between chunks have no payload to read from.
    m_position = m_payloadEnd = m_stack.empty() ? kHeaderSize : m_stack.back().offset + m_stack.back().totalSize;
}

const unsigned char* CMdl4Reader::Take(size_t count) {
    // The count is compared with what is left rather than added to the position, so a huge count
    // cannot wrap past the check. A zero count passes and still gives a pointer.
    if (count > m_payloadEnd - m_position)
        Fail("a field of %zu bytes at offset %zu runs past the payload (%zu bytes left)", count, m_position,
             m_payloadEnd - m_position);
    const unsigned char* bytes = m_data + m_position;
    m_position += count;
    return bytes;
}

uint8_t CMdl4Reader::ReadU8() { return *Take(1); }

uint16_t CMdl4Reader::ReadU16() {
    const unsigned char* bytes = Take(2);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint32_t CMdl4Reader::ReadU32() { return LoadU32(Take(4)); }

float CMdl4Reader::ReadFloat() {
    uint32_t bits = ReadU32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::array<float, 16> CMdl4Reader::ReadMatrix() {
    const unsigned char* bytes = Take(64);
    std::array<float, 16> matrix;
    // The 64 bytes are copied as they lie, which relies on the host storing floats in the file's
    // byte order.
    std::memcpy(matrix.data(), bytes, sizeof(matrix));
    return matrix;
}

void CMdl4Reader::SkipBlock64() { Take(64); }

std::string CMdl4Reader::ReadString() {
    // The length is a count of one-byte records, so one longer than the payload is refused before
    // any text is touched.
    uint32_t length = ReadCount(1);
    const char* text = reinterpret_cast<const char*>(Take(length));
    // An embedded zero ends the text; the field still covers every byte its count gives.
    return std::string(text, strnlen(text, length));
}

uint32_t CMdl4Reader::ReadCount(size_t recordSize) {
    uint32_t count = ReadU32();
    // The count itself has been read by now, so only the bytes after it are compared. The product
    // is taken in 64 bits: 0x40000000 records of 4 bytes would wrap to 0 in 32. A record size of 0
    // skips the check.
    if (recordSize != 0 && uint64_t(count) * recordSize > PayloadLeft())
        Fail("a count of %u records of %zu bytes does not fit in the %zu bytes left", count, recordSize, PayloadLeft());
    return count;
}
