// Running the project's programs and outside tools from tests: output and exit status of a command line.
#pragma once

#include <string>

// Where the player and the tools are built: beside the test executable, unless KYREL_BIN_DIR says otherwise.
std::string BinDir();

// Runs a shell command line the test made (never outside input); answers its standard output and,
// in *status, its exit status (-1 when it did not exit normally).
std::string RunCommand(const std::string& command, int* status = nullptr);

struct ToolRun {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// Runs one of the project's programs from BinDir with test-made arguments: "kyrel-pak list one.pak".
ToolRun RunTool(const std::string& toolAndArguments);
