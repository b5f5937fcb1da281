// kyrel-vsasm: turns vs.1.1 vertex shader source into the compiled file the player loads.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "vs_assembler.h"

// Reads the whole source into memory, assembles it and writes the bytes out, returning 0 on
// success and 1 after printing a message to stderr when the usage, reading, assembly or writing
// fails.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kyrel-vsasm SOURCE.vsh OUTPUT.vso\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open the file\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    VsAssemblyError error;
    if (!AssembleVertexShader(text.str(), &bytes, &error)) {
        std::fprintf(stderr, "%s:%d: %s\n    %s\n", argv[1], error.line, error.message.c_str(), error.text.c_str());
        return 1;
    }
    // Opened, and so truncated, only after assembly succeeds: a source with errors leaves an
    // earlier output file as it was.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
