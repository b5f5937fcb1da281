// Command lines run from tests, their output collected through a pipe.
#include "support/command_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Runs a shell line through popen and gives back its output and exit status; RunTool does so for a
// program in the folder BinDir finds.
std::string BinDir() {
    if (const char* dir = std::getenv("KYREL_BIN_DIR")) return dir;
    char self[4096];
    // readlink adds no terminating zero, so the path is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    // Set first, so that a failed popen also reports -1.
    if (status) *status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // The output is read to its end before this wait, or a program with much to say could block on
    // a full pipe.
    int result = pclose(pipe);
    // A program ended by a signal has no exit status and gives -1.
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

ToolRun RunTool(const std::string& toolAndArguments) {
    ToolRun run;
    run.out = RunCommand(BinDir() + "/" + toolAndArguments + " 2>&1", &run.status);
    return run;
}
