// kyrel-pak: creates, lists, extracts and verifies pak archives.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/file.h"
#include "resources/pak_archive.h"
#include "resources/pak_format.h"
#include "resources/xml_document.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: kyrel-pak create OUT.pak [-C DIR] [--from-list FileList.txt] [--store EXT,...] FILES-OR-FOLDERS...\n"
    "       kyrel-pak list PAK\n"
    "       kyrel-pak extract PAK [-C DIR]\n"
    "       kyrel-pak verify PAK\n"
    "create: entries are deflated unless their extension is listed by --store; a folder adds every file\n"
    "under it, named by its path as given (relative to -C DIR). --from-list packs the names a show opened\n"
    "(FileList.txt, written by the player with \"gfl\"), found as the player finds them, using the search\n"
    "paths of DefaultConfig.xml when there is one; each is stored under the name the show used.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "kyrel-pak: %s\n", message.c_str());
    return 1;
}

// Only regular files: a named pipe given by mistake is refused rather than waited on.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    std::string text;
    if (!ReadRegularFile(path, text)) return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush pushes buffered bytes out before the state is tested, so an error that shows only
    // then, such as a full disk, is still reported.
    return static_cast<bool>(out.flush());
}

std::string Extension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "v1.2/readme" has no extension, while
    // "v1.2/a.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return CPakArchive::LowerCase(name.substr(dot + 1));
}

// The search paths a show's configuration gives, so that listed names are found where the player found them.
void AddShowSearchPaths() {
    std::vector<unsigned char> bytes;
    // The configuration is optional, so a missing one is passed over in silence. Its name is not
    // joined with the -C folder.
    if (!ReadFileBytes("DefaultConfig.xml", bytes)) return;
    try {
        auto document = AdvXMLParser::Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const AdvXMLParser::Element& fileSystem = document->GetRoot().FindChild("FileSystem");
        // Takes the Search elements one by one until the index runs past the last, which comes
        // back as a null element.
        for (int index = 0;; ++index) {
            const AdvXMLParser::Element& search = fileSystem.FindChild("Search", index);
            if (search.IsNull()) break;
            AddSearchPath(search.FindAttribute("Path").GetValue());
        }
    } catch (const AdvXMLParser::Exception&) {
        std::fprintf(stderr, "kyrel-pak: DefaultConfig.xml does not parse; its search paths are not used\n");
    }
}

// Declared ahead because Create checks names with it, while its body stands beside the reading
// commands.
bool SafeRelativeName(const std::string& name, std::string& path);

// The path relative to the base folder, "/" between components.
std::string EntryName(const fs::path& path, const std::string& base) {
    // Purely textual, without touching the disk. With base "data", "data/./gfx/a.png" becomes
    // "gfx/a.png" and "data/../x.png" becomes "../x.png", which SafeRelativeName then refuses.
    return path.lexically_normal().lexically_relative(fs::path(base).lexically_normal()).generic_string();
}

// Collects all contents in memory, listed names first and then the files and folders, and opens
// the output only when everything has been read and checked. A failure before that leaves an
// existing archive as it was.
int Create(int argc, char** argv) {
    if (argc < 3) return Fail("create needs an output file");
    std::string output = argv[2];
    std::string base = ".";
    std::vector<std::string> inputs, lists;
    std::set<std::string> stored;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        // Checked once for the three options, so that each argv[++i] below has a value to take.
        if ((arg == "-C" || arg == "--from-list" || arg == "--store") && i + 1 >= argc) return Fail(arg + " needs a value");
        if (arg == "-C") base = argv[++i];
        else if (arg == "--from-list") lists.push_back(argv[++i]);
        else if (arg == "--store") {
            std::string list = argv[++i];
            // Splits at commas, dropping empty parts and one leading dot: ".PNG,ogg," stores "png"
            // and "ogg". The form without a dot is what Extension returns, so both sides compare
            // equal.
            for (size_t start = 0; start <= list.size();) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                std::string extension = CPakArchive::LowerCase(list.substr(start, comma - start));
                if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
                if (!extension.empty()) stored.insert(extension);
                start = comma + 1;
            }
        } else inputs.push_back(arg);
    }
    if (inputs.empty() && lists.empty()) return Fail("nothing to pack");

    // key: lower-case name, so that names the player would confuse cannot both go in
    std::map<std::string, PakSourceEntry> entries;
    // Remembered rather than returned at once, so that a single run reports every name that lies
    // outside before it fails.
    bool outside = false;
    // names from a file list stay as the show used them, even "..\\x": the player finds them so
    auto add = [&](const std::string& name, std::vector<unsigned char> content, bool fromList = false) {
        std::string checked;
        // Only the verdict is used here; the entry keeps the name as given, not the rewritten
        // path.
        if (!fromList && !SafeRelativeName(name, checked)) {
            std::fprintf(stderr, "kyrel-pak: [%s] lies outside the folder being packed (use -C)\n", name.c_str());
            outside = true;
            return;
        }
        std::string key = CPakArchive::LowerCase(name);
        // Lists are handled before the other inputs, so a file named on the command line replaces
        // a listed one, its spelling included.
        if (entries.count(key)) std::fprintf(stderr, "kyrel-pak: [%s] given twice, the last one is kept\n", name.c_str());
        bool compress = !stored.count(Extension(name));
        entries[key] = PakSourceEntry{name, std::move(content), compress};
    };

    for (const std::string& list : lists) {
        std::string listText;
        if (!ReadRegularFile(list, listText)) return Fail("cannot read [" + list + "]");
        std::istringstream in(listText);
        std::vector<std::string> names;
        for (std::string line; std::getline(in, line);) {
            // Lists with Windows line ends leave a carriage return on each line, which would
            // otherwise become part of the name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) names.push_back(line);
        }
        // Must come before the names are opened, since CFile is what finds them along these paths.
        AddShowSearchPaths();
        for (const std::string& name : names) {
            CFile file;
            // One missing name stops the whole run, so no archive is written with a gap in it.
            if (!file.Open(name)) return Fail("cannot find [" + name + "] listed in [" + list + "]");
            add(name, std::vector<unsigned char>(file.Data(), file.Data() + file.Size()), true);
        }
    }

    for (const std::string& input : inputs) {
        fs::path path = fs::path(base) / input;
        std::error_code error;
        // A path that does not exist is not a folder either, so it goes to the branch below, where
        // the failed read names it.
        if (fs::is_directory(path, error)) {
            std::vector<fs::path> files;
            // Construction and increment report through `error` instead of throwing, and either
            // failure ends the loop. The test after it turns that into a refusal, so a half-read
            // folder is not packed.
            for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
                 it.increment(error)) {
                if (it->is_regular_file()) files.push_back(it->path());
            }
            if (error) return Fail("cannot read folder [" + path.string() + "]");
            for (const fs::path& file : files) {
                // Compares the files themselves, not their spelling, so "./a.pak" and "a.pak"
                // match. When there is no output yet the answer is false and nothing is skipped.
                if (fs::equivalent(file, output, error)) continue;  // an earlier run's output
                std::vector<unsigned char> bytes;
                if (!ReadFileBytes(file.string(), bytes)) return Fail("cannot read [" + file.string() + "]");
                add(EntryName(file, base), std::move(bytes));
            }
        } else {
            std::vector<unsigned char> bytes;
            if (!ReadFileBytes(path.string(), bytes)) return Fail("cannot read [" + path.string() + "]");
            add(EntryName(path, base), std::move(bytes));
        }
    }

    if (outside) return 1;
    std::vector<PakSourceEntry> ordered;
    for (auto& [key, entry] : entries) {
        // The limit is the largest size that 32 bits can hold; it is tested before WritePak gets
        // the entries.
        if (entry.content.size() > 0xffffffffu) return Fail("[" + entry.name + "] is larger than 4 GiB");
        ordered.push_back(std::move(entry));
    }
    // The map runs in lower-case order, this in byte order of the real names: "B.png" now comes
    // before "a.png". The result does not depend on the order in which the file system lists a
    // folder.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<unsigned char> pak = WritePak(ordered);
    if (pak.size() > 0xffffffffu) return Fail("the archive would be larger than 4 GiB");
    if (!WriteFileBytes(output, pak)) return Fail("cannot write [" + output + "]");
    std::printf("%s: %zu files\n", output.c_str(), ordered.size());
    return 0;
}

// Hands back the whole archive along with its directory, because ReadPakEntry later takes the
// contents from these same bytes; the caller keeps them alive until then. On failure `error`
// already names the archive, ready for Fail.
bool LoadDirectory(const std::string& path, std::vector<unsigned char>& bytes, std::vector<PakDirectoryEntry>& entries,
                   std::string& error) {
    if (!ReadFileBytes(path, bytes)) {
        error = "cannot read [" + path + "]";
        return false;
    }
    if (!ReadPakDirectory(bytes.data(), bytes.size(), entries, error)) {
        error = "[" + path + "]: " + error;
        return false;
    }
    return true;
}

// Refuses names that would land outside the target folder.
bool SafeRelativeName(const std::string& name, std::string& path) {
    path = name;
    // Done before any test, so that "..\\x" is caught as well as "../x", and "gfx\\a.png" comes
    // out as "gfx/a.png".
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] == '/') return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        // Whole components are compared, so "a/../b" is refused while "a..b/c" passes. A colon is
        // refused anywhere, not just as a drive letter.
        if (component == ".." || component.find(':') != std::string::npos) return false;
        start = slash + 1;
    }
    // A name ending in a slash stands for a folder and leaves no file name to write to.
    return path.back() != '/';
}

int List(const std::string& pakPath) {
    std::vector<unsigned char> bytes;
    std::vector<PakDirectoryEntry> entries;
    std::string error;
    if (!LoadDirectory(pakPath, bytes, entries, error)) return Fail(error);
    for (const PakDirectoryEntry& entry : entries) {
        // The columns are the full size, the size inside the archive, the kind and the name; a
        // stored entry shows the same size twice.
        std::printf("%10u %10u %-10s %s\n", entry.size, entry.IsCompressed() ? entry.storedSize : entry.size,
                    entry.IsCompressed() ? "compressed" : "stored", entry.name.c_str());
    }
    return 0;
}

int Extract(const std::string& pakPath, const std::string& folder) {
    std::vector<unsigned char> bytes;
    std::vector<PakDirectoryEntry> entries;
    std::string error;
    if (!LoadDirectory(pakPath, bytes, entries, error)) return Fail(error);
    std::vector<std::string> paths;
    // All names are checked before the first file is written, so one refused entry leaves the
    // target folder untouched. The paths are kept in the order of the entries, which lets the next
    // loop share one index.
    for (const PakDirectoryEntry& entry : entries) {
        std::string path;
        if (!SafeRelativeName(entry.name, path))
            return Fail("refusing entry [" + entry.name + "]: it would land outside [" + folder + "]");
        paths.push_back(path);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<unsigned char> content;
        // Entries are unpacked and written one at a time, so a damaged one ends the run with the
        // earlier files already in place.
        if (!ReadPakEntry(bytes.data(), entries[i], content))
            return Fail("entry [" + entries[i].name + "] does not inflate to " + std::to_string(entries[i].size) + " bytes");
        fs::path target = fs::path(folder) / paths[i];
        std::error_code ignored;
        // The result is not looked at, because a folder that could not be made shows up as a
        // failed write just below.
        fs::create_directories(target.parent_path(), ignored);
        if (!WriteFileBytes(target.string(), content)) return Fail("cannot write [" + target.string() + "]");
    }
    return 0;
}

int Verify(const std::string& pakPath) {
    std::vector<unsigned char> bytes;
    std::vector<PakDirectoryEntry> entries;
    std::string error;
    if (!LoadDirectory(pakPath, bytes, entries, error)) return Fail(error);
    std::vector<unsigned char> content;
    for (const PakDirectoryEntry& entry : entries) {
        // Unpacks each entry as Extract does but writes nothing, and stops at the first that
        // fails, so the closing line appears only when all have passed.
        if (!ReadPakEntry(bytes.data(), entry, content))
            return Fail("entry [" + entry.name + "] does not inflate to " + std::to_string(entry.size) + " bytes");
    }
    std::printf("%s: %zu files ok\n", pakPath.c_str(), entries.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "create") return Create(argc, argv);
    // The argument count must match exactly; anything left over falls through to the usage text
    // and exit code 1. Create is called without such a test because it checks its own arguments.
    if ((command == "list" || command == "verify") && argc == 3)
        return command == "list" ? List(argv[2]) : Verify(argv[2]);
    if (command == "extract" && (argc == 3 || (argc == 5 && std::strcmp(argv[3], "-C") == 0)))
        return Extract(argv[2], argc == 5 ? argv[4] : ".");
    std::fputs(kUsage, stderr);
    return 1;
}
