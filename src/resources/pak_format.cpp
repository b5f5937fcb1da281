// Pak archives: the header, the directory of zlib-packed names, stored or deflated entry data.
#include "resources/pak_format.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeaderSize = 9;
constexpr size_t kFixedEntrySize = 24;
// Longer names than this are not file names; refusing them keeps a bad directory from asking for huge buffers.
constexpr uint32_t kMaxNameLength = 65536;

uint32_t ReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

}  // namespace

bool InflateExactly(const unsigned char* source, size_t sourceSize, unsigned char* target, size_t size) {
    if (sourceSize > std::numeric_limits<uInt>::max() || size > std::numeric_limits<uInt>::max()) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    // zlib refuses a null output even for no bytes, and an empty vector's data may be null
    unsigned char nothing = 0;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceSize);
    stream.next_out = target ? target : &nothing;
    stream.avail_out = static_cast<uInt>(size);
    int result = inflate(&stream, Z_FINISH);
    bool exact = result == Z_STREAM_END && stream.total_out == size;
    if (result == Z_BUF_ERROR && stream.avail_out == 0) exact = false;  // more output than the stated size
    inflateEnd(&stream);
    return exact;
}

bool ReadPakDirectory(const unsigned char* data, size_t size, std::vector<PakDirectoryEntry>& entries,
                      std::string& error) {
    entries.clear();
    if (size < kHeaderSize) {
        error = "file too short for a pak header";
        return false;
    }
    if (std::memcmp(data, "PAK", 3) != 0) {
        error = "not a pak archive";
        return false;
    }
    unsigned version = data[3] | data[4] << 8;
    if (version != kPakVersion) {
        error = "version " + std::to_string(version) + " is not 1024";
        return false;
    }
    uint32_t count = ReadU32(data + 5);
    if (count > (size - kHeaderSize) / kFixedEntrySize) {
        error = "directory of " + std::to_string(count) + " entries does not fit in the file";
        return false;
    }
    entries.reserve(count);
    size_t position = kHeaderSize;
    std::vector<unsigned char> name;
    for (uint32_t index = 0; index < count; ++index) {
        std::string where = "directory entry " + std::to_string(index);
        if (size - position < 12) {
            error = where + " is truncated";
            return false;
        }
        PakDirectoryEntry entry;
        entry.offset = ReadU32(data + position);
        uint32_t nameLength = ReadU32(data + position + 4);
        uint32_t packedLength = ReadU32(data + position + 8);
        position += 12;
        if (packedLength > size - position || size - position - packedLength < 12) {
            error = where + " is truncated";
            return false;
        }
        if (nameLength == 0 || nameLength > kMaxNameLength) {
            error = where + " has a name length of " + std::to_string(nameLength);
            return false;
        }
        name.resize(nameLength);
        if (!InflateExactly(data + position, packedLength, name.data(), nameLength) || name.back() != 0) {
            error = where + " has a name that does not inflate to its length";
            return false;
        }
        entry.name.assign(reinterpret_cast<const char*>(name.data()), strnlen(reinterpret_cast<const char*>(name.data()), nameLength));
        position += packedLength;
        entry.storedSize = ReadU32(data + position);
        entry.size = ReadU32(data + position + 4);
        entry.flags = ReadU32(data + position + 8);
        position += 12;
        uint64_t span = entry.IsCompressed() ? entry.storedSize : entry.size;
        if (uint64_t(entry.offset) + span > size) {
            error = "entry [" + entry.name + "] points outside the file";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool ReadPakEntry(const unsigned char* archive, const PakDirectoryEntry& entry, std::vector<unsigned char>& content) {
    const unsigned char* source = archive + entry.offset;
    if (!entry.IsCompressed()) {
        content.assign(source, source + entry.size);
        return true;
    }
    // deflate cannot expand data by more than about 1032 to 1: a larger stated size is a lie
    if (uint64_t(entry.size) > uint64_t(entry.storedSize) * 1032 + 64) return false;
    content.resize(entry.size);
    return InflateExactly(source, entry.storedSize, content.data(), entry.size);
}

std::vector<unsigned char> DeflateBytes(const unsigned char* data, size_t size) {
    uLongf bound = compressBound(size);
    std::vector<unsigned char> out(bound);
    if (compress2(out.data(), &bound, data, size, Z_BEST_COMPRESSION) != Z_OK) return {};
    out.resize(bound);
    return out;
}

std::vector<unsigned char> WritePak(const std::vector<PakSourceEntry>& entries) {
    struct Prepared {
        std::vector<unsigned char> packedName;
        std::vector<unsigned char> stored;
        bool compressed;
        uint32_t size;
    };
    std::vector<Prepared> prepared;
    size_t directorySize = 0;
    for (const PakSourceEntry& entry : entries) {
        Prepared item;
        std::string text = entry.name;
        item.packedName = DeflateBytes(reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1);
        item.compressed = entry.compress;
        item.stored = entry.compress ? DeflateBytes(entry.content.data(), entry.content.size()) : entry.content;
        item.size = static_cast<uint32_t>(entry.content.size());
        directorySize += kFixedEntrySize + item.packedName.size();
        prepared.push_back(std::move(item));
    }
    std::vector<unsigned char> out{'P', 'A', 'K', kPakVersion & 0xff, kPakVersion >> 8};
    PutU32(out, static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(kHeaderSize + directorySize);
    for (size_t index = 0; index < entries.size(); ++index) {
        const Prepared& item = prepared[index];
        PutU32(out, offset);
        PutU32(out, static_cast<uint32_t>(entries[index].name.size() + 1));
        PutU32(out, static_cast<uint32_t>(item.packedName.size()));
        out.insert(out.end(), item.packedName.begin(), item.packedName.end());
        PutU32(out, static_cast<uint32_t>(item.stored.size()));
        PutU32(out, item.size);
        PutU32(out, item.compressed ? kPakCompressed : 0);
        offset += static_cast<uint32_t>(item.stored.size());
    }
    for (const Prepared& item : prepared) out.insert(out.end(), item.stored.begin(), item.stored.end());
    return out;
}
