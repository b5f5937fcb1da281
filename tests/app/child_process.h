// Runs a piece of a test in a child process and collects what it wrote and how it ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

struct ChildResult {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // the signal that ended it otherwise
    std::string output;  // standard output and standard error, interleaved
};

// Sanitizer builds add warnings of their own (for instance when an exception leaves the alternate signal
// stack); they are not part of what the program wrote.
inline std::string WithoutSanitizerNotes(const std::string& output) {
    static const std::regex note("^(==[0-9]+==.*|False positive error reports may follow|For details see https://github.com/google/sanitizers/issues/189)$");
    std::string kept;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, note)) continue;
        kept += line;
        if (!lines.eof()) kept += '\n';
    }
    return kept;
}

// `body` runs in a forked child whose standard output and error go to a pipe; the child ends with
// body's return value. A child still running after `timeoutSeconds` is killed (a hang is a failure).
inline ChildResult RunInChild(const std::function<int()>& body, unsigned timeoutSeconds = 30) {
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    ChildResult result;
    if (pipe(pipeEnds) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[1]);
        alarm(timeoutSeconds);
        int status = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    result.output = WithoutSanitizerNotes(result.output);
    int status = 0;
    waitpid(child, &status, 0);
    result.exited = WIFEXITED(status);
    if (result.exited) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}
