// Fuzzes the script reader: preprocessing, parsing and the script log of whatever it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/user_exception.h"
#include "engine/script_log.h"
#include "engine/script_parser.h"
#include "engine/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the script and every file it includes ("self" includes itself: the depth limit).
    const std::string script(reinterpret_cast<const char*>(data), size);
    CTimeline timeline(nullptr);
    CScriptParser parser(&timeline);
    parser.SetFileReader([&](const std::string& path, std::string& bytes) {
        if (path != "show.txt" && path != "self") return false;
        bytes = script;
        return true;
    });
    try {
        parser.Parse("show.txt");
    } catch (const CUserException&) {
        return 0;
    }
    BuildScriptLog(timeline);
    return 0;
}
