// kyrel-inspect reader for show scripts: the script log, or the message the player would stop with.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/register_factories.h"
#include "engine/script_inspect.h"
#include "inspect_readers.h"

namespace {

// Scripts name their included files and media relative to the show's folder, as the player reads them.
int InspectScriptFile(const InspectRequest& request) {
    RegisterFactories();
    std::string dumpPath = request.dumpPath;
    if (!dumpPath.empty() && dumpPath[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder)) dumpPath = std::string(folder) + "/" + dumpPath;
    }
    std::string name = request.path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        std::string folder = name.substr(0, slash + 1);
        if (chdir(folder.c_str()) != 0) return InspectFailure("Could not find file [" + request.path + "]");
        name = name.substr(slash + 1);
    }
    std::string output;
    if (!InspectScript(name, output)) return InspectFailure(output);
    if (!dumpPath.empty()) {
        std::ofstream out(dumpPath, std::ios::binary | std::ios::trunc);
        if (!out) return InspectFailure("Can't write [" + request.dumpPath + "]");
        out << output;
        std::printf("script [%s] is valid; script log written to [%s]\n", request.path.c_str(), request.dumpPath.c_str());
    } else {
        std::fputs(output.c_str(), stdout);
    }
    return 0;
}

const InspectRegistrar kScriptReaders{
    {".txt", "show script: its script log (HTML), or the player's message", InspectScriptFile},
};

}  // namespace
