// kyrel-inspect: loads one file through the player's own readers and says what it found.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "inspect_readers.h"

// Picks a reader for one file by its extension and turns the outcome into the exit code. Readers
// add themselves to one shared table from static InspectRegistrar objects, so the table is a
// function-local static, built on first use whatever order the source files initialise in. main
// fills an InspectRequest from the arguments, sends log warnings to standard error and calls the
// first reader whose extension matches. A reader fails by returning 1 or by throwing, and main
// turns an exception into a message and 1.
std::vector<InspectReader>& InspectReaders() {
    static std::vector<InspectReader> readers;
    return readers;
}

InspectRegistrar::InspectRegistrar(std::initializer_list<InspectReader> readers) {
    for (const InspectReader& reader : readers) InspectReaders().push_back(reader);
}

int InspectFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

namespace {

// The player's warnings go where the show maker sees them.
void PrintWarning(void*, const char* text) {
    if (std::strncmp(text, "Warning", 7) == 0) std::fprintf(stderr, "%s\n", text);
}

// The stream decides the exit code: help that was asked for goes to standard output with 0, a
// wrong command line to standard error with 1.
int Usage(FILE* out) {
    std::fputs("usage: kyrel-inspect FILE [--dump OUT] [--frame N] [--camera NAME]\n"
               "  a scene (.kyrelmdl4) dumps as a PNG picture of one frame; other kinds dump their decoded form\n"
               "known kinds:\n", out);
    for (const InspectReader& reader : InspectReaders()) std::fprintf(out, "  %-8s %s\n", reader.extension, reader.description);
    return out == stdout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    InspectRequest request;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Usage(stdout);
        if (arg == "--dump" && i + 1 < argc) request.dumpPath = argv[++i];
        else if (arg == "--frame" && i + 1 < argc) {
            char* end = nullptr;
            long frame = std::strtol(argv[++i], &end, 10);
            // Trailing text such as "12x" leaves *end non-zero. The upper bound keeps the cast to
            // int lossless and also catches the LONG_MAX that strtol returns on overflow.
            if (*end || frame < 0 || frame > 1000000) return InspectFailure("kyrel-inspect: --frame takes a frame number from 0");
            request.frame = static_cast<int>(frame);
        } else if (arg == "--camera" && i + 1 < argc) request.camera = argv[++i];
        else if (request.path.empty() && arg.rfind("--", 0) != 0) request.path = arg;
        else return Usage(stderr);
    }
    if (request.path.empty()) return Usage(stderr);
    SetLogSink(PrintWarning, nullptr);

    size_t dot = request.path.find_last_of('.');
    size_t slash = request.path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "show.v2/readme" has its dot at 4 and its
    // slash at 7, so the extension is empty. Otherwise the dot is kept, as the table's entries
    // have it.
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : request.path.substr(dot);
    for (const InspectReader& reader : InspectReaders()) {
        if (strcasecmp(reader.extension, extension.c_str()) == 0) {
            try {
                return reader.inspect(request);
            } catch (const std::exception& error) {
                return InspectFailure(error.what());
            }
        }
    }
    return InspectFailure("kyrel-inspect: no reader for [" + request.path + "]");
}
