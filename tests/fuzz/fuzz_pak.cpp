// Fuzzes the pak reader: directory, names and every entry's data, read as an embedded archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/embedded_resources.h"
#include "resources/pak_archive.h"

// Registers the input under a fixed name so that the archive can open it by that name, reads
// through every entry it lists, then drops the registration before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterEmbeddedResource("fuzz.pak", data, size);
    {
        // The inner scope destroys the archive before the bytes it was loaded from are
        // unregistered.
        CPakArchive archive;
        if (archive.Load("fuzz.pak")) {
            std::vector<std::string> names;
            for (const auto& [name, entry] : archive.GetEntries()) names.push_back(name);
            for (const std::string& name : names) {
                int64_t length = archive.Find(name);
                const unsigned char* content = archive.Get(name);
                if (content) {
                    // volatile keeps the reads below from being dropped as unused. A length of
                    // 5000 reads offsets 0, 4096 and 4999, so both ends are touched.
                    volatile unsigned char sum = 0;
                    for (int64_t i = 0; i < length; i += 4096) sum = sum + content[i];
                    if (length > 0) sum = sum + content[length - 1];
                    archive.Release(content);
                }
            }
        }
    }
    RemoveEmbeddedResource("fuzz.pak");
    return 0;
}
