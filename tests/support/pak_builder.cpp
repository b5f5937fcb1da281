// Pak archives built with zlib directly, for tests.
#include "support/pak_builder.h"

#include <zlib.h>

#include <fstream>

namespace {

// Builds pak archives in memory and finds the header fields inside them. Add collects entries,
// Build lays them out as header, directory and data blocks, and WriteTo saves the result.
// FindPakEntryFields walks the same layout, giving positions that GetU32At and PutU32At can read
// or change.
std::vector<unsigned char> Deflate(const unsigned char* data, size_t size) {
    // compressBound gives the worst case; compress2 replaces length with the real size, to which
    // the buffer is then cut.
    uLongf length = compressBound(size);
    std::vector<unsigned char> out(length);
    compress2(out.data(), &length, data, size, 6);
    out.resize(length);
    return out;
}

void Append32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

PakBuilder& PakBuilder::Add(const std::string& name, const std::string& content, bool compress) {
    return Add(name, std::vector<unsigned char>(content.begin(), content.end()), compress);
}

PakBuilder& PakBuilder::Add(const std::string& name, const std::vector<unsigned char>& content, bool compress) {
    m_entries.push_back({name, content, compress});
    return *this;
}

std::vector<unsigned char> PakBuilder::Build() const {
    std::vector<std::vector<unsigned char>> names, data;
    size_t directory = 0;
    for (const Entry& entry : m_entries) {
        // The + 1 takes in the terminating zero, which the stored name length counts too.
        names.push_back(Deflate(reinterpret_cast<const unsigned char*>(entry.name.c_str()), entry.name.size() + 1));
        data.push_back(entry.compress ? Deflate(entry.content.data(), entry.content.size()) : entry.content);
        // Six 32-bit fields and the packed name. Names are packed first because the data offsets
        // depend on the directory's full size.
        directory += 24 + names.back().size();
    }
    std::vector<unsigned char> out{'P', 'A', 'K', 0x00, 0x04};
    Append32(out, static_cast<uint32_t>(m_entries.size()));
    // Five signature bytes and the count make 9. One entry with a 20-byte packed name puts its
    // data at 9 + 24 + 20 = 53.
    uint32_t offset = static_cast<uint32_t>(9 + directory);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Append32(out, offset);
        Append32(out, static_cast<uint32_t>(m_entries[i].name.size() + 1));
        Append32(out, static_cast<uint32_t>(names[i].size()));
        out.insert(out.end(), names[i].begin(), names[i].end());
        Append32(out, static_cast<uint32_t>(data[i].size()));
        Append32(out, static_cast<uint32_t>(m_entries[i].content.size()));
        Append32(out, m_entries[i].compress ? 1 : 0);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const auto& block : data) out.insert(out.end(), block.begin(), block.end());
    return out;
}

bool PakBuilder::WriteTo(const std::string& path) const {
    std::vector<unsigned char> bytes = Build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// at() throws std::out_of_range when the four bytes run past the end.
uint32_t GetU32At(const std::vector<unsigned char>& bytes, size_t at) {
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
           uint32_t(bytes.at(at + 3)) << 24;
}

void PutU32At(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

// Records vary in length, so each is reached through the one before. index must be below the entry
// count. All results are positions in pak except dataOffset, which is the stored value.
PakEntryFields FindPakEntryFields(const std::vector<unsigned char>& pak, size_t index) {
    size_t at = 9;
    for (size_t i = 0;; ++i) {
        PakEntryFields fields{};
        fields.offset = at;
        fields.nameLength = at + 4;
        fields.packedLength = at + 8;
        fields.packedName = at + 12;
        size_t after = fields.packedName + GetU32At(pak, fields.packedLength);
        fields.storedSize = after;
        fields.size = after + 4;
        fields.flags = after + 8;
        fields.dataOffset = GetU32At(pak, at);
        if (i == index) return fields;
        at = after + 12;
    }
}

std::vector<unsigned char> MediaLikeBytes(size_t size, uint32_t seed) {
    std::vector<unsigned char> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // Unsigned overflow wraps, so a seed gives the same bytes on each run. The ramp rises by
        // one every 1024 bytes: byte 5000 lies between 4 and 11.
        state = state * 1664525u + 1013904223u;
        // three bits of noise on a slow ramp: deflate gets about 2:1 out of it
        bytes[i] = static_cast<unsigned char>(((state >> 29) & 0x07) + ((i >> 10) & 0x7f));
    }
    return bytes;
}
