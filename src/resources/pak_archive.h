// One pak archive: its mapped bytes, its directory by lower-case name, and the blocks it handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "resources/pak_format.h"

class CPakArchive {
public:
    CPakArchive() = default;
    ~CPakArchive();
    CPakArchive(const CPakArchive&) = delete;
    CPakArchive& operator=(const CPakArchive&) = delete;

    // Uses the embedded file named by the part after the last "\" or "/", else the file itself, else
    // "../" + name. False, with a "Warning : " line, when the archive is missing or malformed.
    bool Load(const std::string& fileName);

    // Size of the entry, or -1.
    int64_t Find(std::string_view name) const;
    // The entry's content, or null when absent or when its data does not inflate to its size (logged).
    // Stored entries point into the archive; compressed ones are inflated into a new block.
    const unsigned char* Get(std::string_view name);
    // Hands back a block from Get; frees it when it was an inflated copy.
    void Release(const unsigned char* data);

    const std::string& GetPath() const { return m_path; }
    // Why the last Load failed: "cannot be opened" or what is wrong with the directory.
    const std::string& GetError() const { return m_error; }
    const std::map<std::string, PakDirectoryEntry>& GetEntries() const { return m_entries; }
    const unsigned char* GetView() const { return m_view; }
    size_t GetViewSize() const { return m_viewSize; }

    static std::string LowerCase(std::string_view name);

private:
    void Unmap();

    std::string m_path;
    std::string m_error;
    const unsigned char* m_view = nullptr;
    size_t m_viewSize = 0;
    void* m_mapping = nullptr;  // set when the view is a mapped disk file
    std::map<std::string, PakDirectoryEntry> m_entries;
    std::unordered_map<const unsigned char*, std::unique_ptr<unsigned char[]>> m_copies;
};
