// CFile and the file system's state: search paths, archive list, pak-first flag, opened-file set.
#include "resources/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "resources/embedded_resources.h"
#include "resources/pak_archive.h"

namespace {

// Files at least this big are mapped rather than read.
constexpr off_t kMapThreshold = 4 << 20;

struct ArchiveSlot {
    std::unique_ptr<CPakArchive> archive;
    int64_t time;  // last write time in nanoseconds; 0 for embedded archives
};

struct FileSystemState {
    std::vector<std::string> searchPaths;
    std::vector<ArchiveSlot> archives;
    bool archivesLoaded = false;
    bool pakFirst = false;
    std::set<std::string> openedFiles;
    std::string leftOutNote;  // " Pak archive [name] was left out: reason." for each
    bool mappingAllowed = true;
};

FileSystemState& State() {
    static FileSystemState state;
    return state;
}

std::string WithSlashes(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool EndsWithPak(std::string_view name) {
    return name.size() >= 4 && strncasecmp(name.data() + name.size() - 4, ".pak", 4) == 0;
}

// Shows authored on Windows name files in any case: resolve each component against the folder's
// entries, ignoring case, when the exact path does not exist.
std::string ResolveIgnoringCase(const std::string& path) {
    std::string resolved;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        resolved = "/";
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == "." || component == "..") {
            if (!component.empty()) resolved += component + "/";
            if (end == path.size()) break;
            continue;
        }
        std::string exact = resolved + component;
        struct stat info;
        if (lstat(exact.c_str(), &info) != 0) {
            DIR* folder = opendir(resolved.empty() ? "." : resolved.c_str());
            if (!folder) return {};
            std::string match;
            while (dirent* item = readdir(folder)) {
                // the smallest matching name, so that the choice does not depend on the folder's order
                if (strcasecmp(item->d_name, component.c_str()) == 0 && (match.empty() || match > item->d_name))
                    match = item->d_name;
            }
            closedir(folder);
            if (match.empty()) return {};
            exact = resolved + match;
        }
        resolved = exact;
        if (end == path.size()) break;
        resolved += "/";
    }
    return resolved;
}

int OpenOnDisk(const std::string& path) {
    int fd = OpenRegularFile(path);
    if (fd >= 0) return fd;
    std::string resolved = ResolveIgnoringCase(path);
    return resolved.empty() || resolved == path ? -1 : OpenRegularFile(resolved);
}

const EmbeddedResource* FindResource(std::string_view name) {
    for (const EmbeddedResource& resource : EmbeddedResources()) {
        if (resource.name.size() == name.size() && strncasecmp(resource.name.data(), name.data(), name.size()) == 0)
            return &resource;
    }
    return nullptr;
}

void NoteLeftOut(const std::string& name, const std::string& reason) {
    State().leftOutNote += " Pak archive [" + name + "] was left out: " + reason + ".";
}

}  // namespace

int OpenRegularFile(const std::string& path) {
    // Non-blocking, so that a named pipe or a device cannot hold the open until a writer comes.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, std::string& bytes) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return ok;
}

void LoadArchives() {
    FileSystemState& state = State();
    if (state.archivesLoaded) return;
    state.archivesLoaded = true;

    for (const EmbeddedResource& resource : EmbeddedResources()) {
        if (CPakArchive::LowerCase(resource.name).find(".pak") == std::string::npos) continue;
        auto archive = std::make_unique<CPakArchive>();
        if (archive->Load(std::string(resource.name))) state.archives.push_back({std::move(archive), 0});
        else NoteLeftOut(std::string(resource.name), archive->GetError());
    }
    if (state.archives.empty()) {
        std::vector<std::string> names;
        if (DIR* folder = opendir(".")) {
            while (dirent* item = readdir(folder)) {
                if (EndsWithPak(item->d_name)) names.push_back(item->d_name);
            }
            closedir(folder);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            struct stat info;
            if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            auto archive = std::make_unique<CPakArchive>();
            if (!archive->Load(name)) {
                NoteLeftOut(name, archive->GetError());
                continue;
            }
            int64_t time = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            state.archives.push_back({std::move(archive), time});
        }
    }
    std::stable_sort(state.archives.begin(), state.archives.end(),
                     [](const ArchiveSlot& a, const ArchiveSlot& b) { return a.time > b.time; });
    for (const ArchiveSlot& slot : state.archives) {
        LogPrint("Pak archive [%s] : %zu files", slot.archive->GetPath().c_str(), slot.archive->GetEntries().size());
    }
}

void LoadNoArchives() {
    State().archives.clear();
    State().archivesLoaded = true;
}

const std::string& LeftOutArchivesNote() { return State().leftOutNote; }

void AddSearchPath(std::string_view directory) { State().searchPaths.push_back(std::string(directory) + "\\"); }

void SetPakFirst(bool pakFirst) { State().pakFirst = pakFirst; }

bool IsPakFirst() { return State().pakFirst; }

const std::set<std::string>& OpenedFiles() { return State().openedFiles; }

void SetMappingAllowed(bool allowed) { State().mappingAllowed = allowed; }

std::string DiskPathOf(std::string_view name) {
    if (name.empty()) return "";
    auto regular = [](const std::string& path) {
        struct stat status {};
        return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    };
    std::vector<std::string> candidates;
    for (const std::string& directory : State().searchPaths) candidates.push_back(WithSlashes(directory + std::string(name)));
    candidates.push_back(WithSlashes(name));
    for (const std::string& candidate : candidates) {
        if (regular(candidate)) return candidate;
        std::string resolved = ResolveIgnoringCase(candidate);
        if (regular(resolved)) return resolved;
    }
    return "";
}

bool WriteFileList(const char* fileName) {
    FILE* out = std::fopen(fileName, "w");
    if (!out) return false;
    for (const std::string& name : State().openedFiles) std::fprintf(out, "%s\n", name.c_str());
    return std::fclose(out) == 0;
}

void ResetFileSystem() {
    FileSystemState& state = State();
    state.searchPaths.clear();
    state.archives.clear();
    state.archivesLoaded = false;
    state.pakFirst = false;
    state.openedFiles.clear();
    state.leftOutNote.clear();
    state.mappingAllowed = true;
}

CFile::~CFile() { Close(); }

bool CFile::Open(std::string_view name, FileReading reading) {
    if (name.empty() || m_source == FileSource::Disk) return false;
    Close();
    LoadArchives();
    FileSystemState& state = State();
    m_name = std::string(name);

    auto fromDisk = [&]() -> bool {
        int fd = -1;
        for (const std::string& directory : state.searchPaths) {
            fd = OpenOnDisk(WithSlashes(directory + m_name));
            if (fd >= 0) break;
        }
        if (fd < 0) fd = OpenOnDisk(WithSlashes(m_name));
        if (fd < 0) return false;
        off_t end = lseek(fd, 0, SEEK_END);
        if (end > 0 && (end < kMapThreshold || !state.mappingAllowed)) {
            // small files are read: unmapping costs a flush of every processor's TLB, more than the copy
            auto buffer = std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[end]);
            size_t got = 0;
            while (buffer && got < size_t(end)) {
                ssize_t n = pread(fd, buffer.get() + got, size_t(end) - got, off_t(got));
                if (n <= 0) break;
                got += size_t(n);
            }
            if (buffer && got == size_t(end)) {
                m_buffer = std::move(buffer);
                m_data = m_buffer.get();
                m_size = got;
            }
        } else if (end > 0) {
            int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
            if (reading == FileReading::Whole) flags |= MAP_POPULATE;
#endif
            void* view = mmap(nullptr, static_cast<size_t>(end), PROT_READ, flags, fd, 0);
            if (view != MAP_FAILED) {
                m_mapping = view;
                m_mappingSize = static_cast<size_t>(end);
                m_data = static_cast<const unsigned char*>(view);
                m_size = m_mappingSize;
            }
        }
        close(fd);
        m_source = FileSource::Disk;
        return true;
    };
    auto fromResources = [&]() -> bool {
        const EmbeddedResource* resource = FindResource(m_name);
        if (!resource) return false;
        m_data = resource->data;
        m_size = resource->size;
        m_source = FileSource::Resource;
        return true;
    };
    auto fromArchives = [&]() -> bool {
        for (ArchiveSlot& slot : state.archives) {
            int64_t size = slot.archive->Find(m_name);
            if (size < 0) continue;
            const unsigned char* data = slot.archive->Get(m_name);
            if (!data) return false;  // the entry is broken: logged by the archive
            m_archive = slot.archive.get();
            m_data = data;
            m_size = static_cast<size_t>(size);
            m_source = FileSource::Archive;
            return true;
        }
        return false;
    };

    bool found = state.pakFirst ? fromArchives() || fromDisk() || fromResources()
                                : fromDisk() || fromResources() || fromArchives();
    if (!found) {
        m_name.clear();
        return false;
    }
    if (m_source != FileSource::Resource) state.openedFiles.insert(m_name);
    return true;
}

void CFile::Close() {
    if (m_mapping) munmap(m_mapping, m_mappingSize);
    if (m_archive) m_archive->Release(m_data);
    m_buffer.reset();
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_archive = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_source = FileSource::None;
    m_name.clear();
}

size_t CFile::Read(void* buffer, size_t count) {
    if (!m_data || m_position < 0 || uint64_t(m_position) >= m_size) return 0;
    size_t available = m_size - static_cast<size_t>(m_position);
    size_t copied = std::min(count, available);
    std::memcpy(buffer, m_data + m_position, copied);
    m_position += static_cast<int64_t>(copied);
    return copied;
}

int64_t CFile::Seek(int64_t distance, int origin) {
    int64_t base;
    switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = m_position; break;
    case kSeekEnd: base = static_cast<int64_t>(m_size); break;
    default: return 0;
    }
    int64_t target = base + distance;
    if (target < 0) return -1;
    m_position = target;
    return m_position;
}
