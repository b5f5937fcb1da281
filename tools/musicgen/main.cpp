// kyrel-musicgen: writes the bundled show's music: a module per part, or the loading sample as WAV.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "composer.h"
#include "synth.h"

namespace {

// A failed open needs no test of its own: it leaves the stream in a failed state, the write then
// does nothing, and the returned state reports it.
bool WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kyrel-musicgen module part1|part2|showcase|scenes|modifiers|voyage|part3 OUT.mod\n"
                 "       kyrel-musicgen sample OUT.wav\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "module") == 0) {
        std::vector<uint8_t> module = ComposeSong(argv[2]);
        // ComposeSong answers an unknown name with no bytes, so a misspelt song ends in the usage
        // text and exit code 2, before the output file is opened or truncated.
        if (module.empty()) return Usage();
        if (!WriteFile(argv[3], module)) {
            std::fprintf(stderr, "kyrel-musicgen: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "sample") == 0) {
        // Three seconds at 22050 Hz make 66150 frames of 4 bytes, so 264600 bytes of sound follow
        // the 44-byte header.
        if (!WriteFile(argv[2], MakeLoadingPadWav(22050, 3.0))) {
            std::fprintf(stderr, "kyrel-musicgen: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return Usage();
}
