// Pak archives loaded from embedded files or mapped disk files.
#include "resources/pak_archive.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/log.h"
#include "resources/embedded_resources.h"
#include "resources/file.h"

namespace {

bool MapFile(const std::string& path, void*& mapping, size_t& size) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    mapping = nullptr;
    size = ok ? static_cast<size_t>(info.st_size) : 0;
    if (ok && size > 0) {
        // populated at once: archives are read through, and single page faults cost more
        void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (view == MAP_FAILED) ok = false;
        else mapping = view;
    }
    close(fd);
    return ok;
}

std::string WithSlashes(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

}  // namespace

CPakArchive::~CPakArchive() { Unmap(); }

void CPakArchive::Unmap() {
    m_copies.clear();
    if (m_mapping) munmap(m_mapping, m_viewSize);
    m_mapping = nullptr;
    m_view = nullptr;
    m_viewSize = 0;
}

std::string CPakArchive::LowerCase(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool CPakArchive::Load(const std::string& fileName) {
    Unmap();
    m_entries.clear();
    m_error.clear();
    size_t slash = fileName.find_last_of("\\/");
    std::string baseName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);

    if (const EmbeddedResource* resource = FindEmbeddedResource(baseName)) {
        m_view = resource->data;
        m_viewSize = resource->size;
    } else {
        std::string path = WithSlashes(fileName);
        if (!MapFile(path, m_mapping, m_viewSize) && !MapFile("../" + path, m_mapping, m_viewSize)) {
            m_error = "cannot be opened";
            LogPrint("Warning : Pak archive [%s] %s", fileName.c_str(), m_error.c_str());
            return false;
        }
        m_view = static_cast<const unsigned char*>(m_mapping);
    }

    std::vector<PakDirectoryEntry> entries;
    std::string error;
    if (!ReadPakDirectory(m_view, m_viewSize, entries, error)) {
        m_error = error;
        LogPrint("Warning : Pak archive [%s] left out: %s", fileName.c_str(), error.c_str());
        Unmap();
        return false;
    }
    for (PakDirectoryEntry& entry : entries) {
        std::string key = LowerCase(entry.name);
        m_entries.insert_or_assign(std::move(key), std::move(entry));  // a later duplicate wins
    }
    char cwd[4096];
    m_path = (getcwd(cwd, sizeof(cwd)) ? std::string(cwd) : std::string(".")) + "/" + baseName;
    return true;
}

int64_t CPakArchive::Find(std::string_view name) const {
    auto found = m_entries.find(LowerCase(name));
    return found == m_entries.end() ? -1 : int64_t(found->second.size);
}

const unsigned char* CPakArchive::Get(std::string_view name) {
    auto found = m_entries.find(LowerCase(name));
    if (found == m_entries.end()) return nullptr;
    const PakDirectoryEntry& entry = found->second;
    const unsigned char* source = m_view + entry.offset;
    if (!entry.IsCompressed()) return source;

    // deflate cannot expand data by more than about 1032 to 1: a larger stated size is a lie
    bool plausible = uint64_t(entry.size) <= uint64_t(entry.storedSize) * 1032 + 64;
    std::unique_ptr<unsigned char[]> copy(plausible ? new (std::nothrow) unsigned char[entry.size ? entry.size : 1] : nullptr);
    if (!copy || !InflateExactly(source, entry.storedSize, copy.get(), entry.size)) {
        LogPrint("Warning : Pak archive [%s] : entry [%s] does not inflate to %u bytes", m_path.c_str(),
                 entry.name.c_str(), entry.size);
        return nullptr;
    }
    const unsigned char* data = copy.get();
    m_copies.emplace(data, std::move(copy));
    return data;
}

void CPakArchive::Release(const unsigned char* data) { m_copies.erase(data); }
