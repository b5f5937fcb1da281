// --watch: the files a show was made from, looked at a few times a second for saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CShowWatcher {
public:
    // Between two looks at the files; a reload waits until a look finds nothing new since the one before, so
    // a burst of saves gives one reload, of the last version.
    static constexpr double kLookInterval = 0.25;

    // Watches the names not watched yet, from their present state (names that are not on disk, e.g. inside
    // an archive, are not watched).
    template <typename Names>
    void Watch(const Names& names) {
        for (const std::string& name : names) WatchName(name);
    }
    // At most once per kLookInterval of `nowSeconds`: true when files changed and have stayed as they are
    // since the previous look. The changes are then taken as seen.
    bool ShouldReload(double nowSeconds);
    size_t GetWatchedCount() const { return m_files.size(); }
    // The names whose files changed since the last reload, as given to Watch; taking them empties the list.
    std::vector<std::string> TakeChangedNames();

private:
    void WatchName(const std::string& name);
    struct Stamp {
        bool exists = false;
        int64_t modified = 0;  // nanoseconds
        int64_t size = 0;
        uint64_t inode = 0;
        // Two saves within one tick of the file system's clock can leave time and size alike: a file changed
        // in the last moments is told by its bytes too.
        bool hashed = false;
        uint64_t hash = 0;
        bool SameAs(const Stamp& other) const;
    };
    struct WatchedFile {
        std::string name;
        std::string path;
        Stamp stamp;
    };
    static Stamp StampOf(const std::string& path);

    std::vector<std::string> m_names;
    std::vector<WatchedFile> m_files;
    double m_lastLook = -1e300;
    bool m_pending = false;
    std::vector<std::string> m_changed;
};
