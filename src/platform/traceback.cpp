// Symbols for program counters through elfutils libdw.
#include "platform/traceback.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
// Turns program counters of the running process into function names and source lines. LookUpFrames
// opens a libdwfl session, reports the process's own loaded modules to it, then asks the module
// around each address for a symbol and a line, independently of each other. Names pass through
// Demangle, which returns a name it cannot demangle unchanged, and paths are cut to the file name.
std::string Demangle(const char* name) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !demangled) return name;
    std::string result = demangled;
    std::free(demangled);
    return result;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
}  // namespace

bool LookUpFrames(const std::vector<uint64_t>& addresses, std::vector<TracebackFrame>& frames) {
    frames.assign(addresses.size(), TracebackFrame{});
    for (size_t index = 0; index < addresses.size(); ++index) frames[index].address = addresses[index];

    // Static because the callbacks keep its address; null selects the default search path for
    // debug files.
    static char* debugInfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        &debugInfoPath,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) return false;
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return false;
    }
    for (size_t index = 0; index < addresses.size(); ++index) {
        TracebackFrame& frame = frames[index];
        // A call can be the last instruction of a function, so its return address may already
        // belong to the next one. Address 0 is left alone, as subtracting would wrap.
        uint64_t lookUp = index == 0 || frame.address == 0 ? frame.address : frame.address - 1;
        Dwfl_Module* module = dwfl_addrmodule(dwfl, lookUp);
        if (!module) continue;
        GElf_Off offset = 0;
        GElf_Sym symbol{};
        const char* name = dwfl_module_addrinfo(module, lookUp, &offset, &symbol, nullptr, nullptr, nullptr);
        if (name) {
            frame.found = true;
            frame.symbol = Demangle(name);
            // Measured from the real address, not the one looked up: for a symbol at 0x1000 and a
            // return address of 0x1010, offset is 0xF and the displacement 0x10.
            frame.displacement = frame.address - (lookUp - offset);
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, lookUp)) {
            int lineNumber = 0;
            const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
            if (file && lineNumber > 0) {
                frame.file = BaseName(file);
                frame.line = lineNumber;
            }
        }
    }
    dwfl_end(dwfl);
    return true;
}
