// --watch: stamps of the show's files (time, size, inode), compared at most a few times a second.
#include "app/show_watcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "resources/file.h"

namespace {
// Files modified this recently are compared by their bytes as well.
constexpr int64_t kRecentNanoseconds = 2000000000LL;
// Bigger files are never read for a comparison: pictures and scenes are saved whole, and rarely twice a tick.
constexpr int64_t kMostHashedBytes = 4 << 20;

uint64_t HashOfFile(const std::string& path) {
    std::string bytes;
    if (!ReadRegularFile(path, bytes)) return 0;
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}
}  // namespace

bool CShowWatcher::Stamp::SameAs(const Stamp& other) const {
    if (exists != other.exists || modified != other.modified || size != other.size || inode != other.inode) return false;
    return !hashed || !other.hashed || hash == other.hash;
}

CShowWatcher::Stamp CShowWatcher::StampOf(const std::string& path) {
    Stamp stamp;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    stamp.size = static_cast<int64_t>(status.st_size);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const int64_t now = static_cast<int64_t>(wall.tv_sec) * 1000000000LL + wall.tv_nsec;
    if (now - stamp.modified < kRecentNanoseconds && stamp.size <= kMostHashedBytes) {
        stamp.hashed = true;
        stamp.hash = HashOfFile(path);
    }
    return stamp;
}

void CShowWatcher::WatchName(const std::string& name) {
    if (std::find(m_names.begin(), m_names.end(), name) != m_names.end()) return;
    m_names.push_back(name);
    std::string path = DiskPathOf(name);
    if (path.empty()) return;
    if (std::any_of(m_files.begin(), m_files.end(), [&](const WatchedFile& f) { return f.path == path; })) return;
    m_files.push_back({name, path, StampOf(path)});
}

bool CShowWatcher::ShouldReload(double nowSeconds) {
    if (nowSeconds - m_lastLook < kLookInterval) return false;
    m_lastLook = nowSeconds;
    bool changed = false;
    for (WatchedFile& file : m_files) {
        Stamp now = StampOf(file.path);
        if (now.SameAs(file.stamp)) {
            // Keeps the bytes' hash while the file is recent, so that the next save within the tick is seen.
            if (now.hashed) file.stamp = now;
            continue;
        }
        file.stamp = now;
        changed = true;
        if (std::find(m_changed.begin(), m_changed.end(), file.name) == m_changed.end()) m_changed.push_back(file.name);
    }
    if (changed) {
        m_pending = true;
        return false;
    }
    if (!m_pending) return false;
    m_pending = false;
    return true;
}

std::vector<std::string> CShowWatcher::TakeChangedNames() {
    std::vector<std::string> changed;
    changed.swap(m_changed);
    return changed;
}
