// Builds pak archives in memory for tests, fuzz seeds and benchmarks, and finds their fields to damage them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PakBuilder {
public:
    PakBuilder& Add(const std::string& name, const std::string& content, bool compress = true);
    PakBuilder& Add(const std::string& name, const std::vector<unsigned char>& content, bool compress = true);

    // Written independently of the player's writer, so each checks the other.
    std::vector<unsigned char> Build() const;
    // Writes Build() to path; false on failure.
    bool WriteTo(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::vector<unsigned char> content;
        bool compress;
    };
    std::vector<Entry> m_entries;
};

// Byte offsets of one directory entry's fields inside built archive bytes.
struct PakEntryFields {
    size_t offset, nameLength, packedLength, packedName, storedSize, size, flags;
    uint32_t dataOffset;
};
PakEntryFields FindPakEntryFields(const std::vector<unsigned char>& pak, size_t index);

void PutU32At(std::vector<unsigned char>& bytes, size_t at, uint32_t value);
uint32_t GetU32At(const std::vector<unsigned char>& bytes, size_t at);

// Deterministic bytes that compress about as well as real media do (roughly 2:1).
std::vector<unsigned char> MediaLikeBytes(size_t size, uint32_t seed);
