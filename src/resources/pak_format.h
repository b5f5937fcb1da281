// The pak archive format: reading a directory from bytes, inflating entries, writing archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t kPakVersion = 1024;
inline constexpr uint32_t kPakCompressed = 1;

struct PakDirectoryEntry {
    std::string name;  // as stored, case kept
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    bool IsCompressed() const { return (flags & kPakCompressed) != 0; }
};

// Reads the header and directory of an archive held in memory. Every offset and length is checked
// against the archive's size. False with a reason in `error` when the archive must be left out.
bool ReadPakDirectory(const unsigned char* data, size_t size, std::vector<PakDirectoryEntry>& entries,
                      std::string& error);

// Inflates one zlib stream into exactly `size` bytes; false when it does not inflate to that size.
bool InflateExactly(const unsigned char* source, size_t sourceSize, unsigned char* target, size_t size);

// The content of a checked entry: a copy for compressed data, else the stored bytes.
// False when compressed data does not inflate to the entry's size.
bool ReadPakEntry(const unsigned char* archive, const PakDirectoryEntry& entry, std::vector<unsigned char>& content);

struct PakSourceEntry {
    std::string name;
    std::vector<unsigned char> content;
    bool compress = true;
};

// The archive bytes for these entries, in the given order; the same input always gives the same bytes.
std::vector<unsigned char> WritePak(const std::vector<PakSourceEntry>& entries);

// zlib stream of the bytes at the best compression level.
std::vector<unsigned char> DeflateBytes(const unsigned char* data, size_t size);
