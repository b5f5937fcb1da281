// Runs a piece of a test in a child process and collects what it wrote and how it ended.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KYREL_CHILD_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYREL_CHILD_LEAK_CHECK 1
#endif
#endif
#ifdef KYREL_CHILD_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// A child whose body ended but left memory behind ends with this status.
constexpr int kChildLeakedStatus = 86;

struct ChildResult {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // the signal that ended it otherwise
    std::string output;  // standard output and standard error, interleaved
};

// Sanitizer builds add warnings of their own (for instance when an exception leaves the alternate signal
// stack) and, at exit, the list of leak suppressions used between two rules of dashes (printed where the
// output stands, even after a line left unfinished); they are not part of what the program wrote.
inline std::string WithoutSanitizerNotes(const std::string& output) {
    static const std::regex note("^(==[0-9]+==.*|False positive error reports may follow|For details see https://github.com/google/sanitizers/issues/189)$");
    static const std::regex suppressions("-{20,}\nSuppressions used:\n(?:[^\n]*\n)*?-{20,}\n\n?");
    std::string kept;
    std::istringstream lines(std::regex_replace(output, suppressions, ""));
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, note)) continue;
        kept += line;
        if (!lines.eof()) kept += '\n';
    }
    return kept;
}

// `body` runs in a forked child whose standard output and error go to a pipe; the child ends with
// body's return value, or kChildLeakedStatus when LeakSanitizer finds memory it left behind (the child ends
// with _exit, which skips the check made at a normal exit). The child leads a process group of its own:
// when it is still running after `timeoutSeconds`, the whole group (the programs it started included) is
// killed, and a hang is a failure.
inline ChildResult RunInChild(const std::function<int()>& body, unsigned timeoutSeconds = 30) {
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    ChildResult result;
    if (pipe(pipeEnds) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[1]);
        int status = body();
        std::fflush(stdout);
        std::fflush(stderr);
#ifdef KYREL_CHILD_LEAK_CHECK
        if (__lsan_do_recoverable_leak_check() != 0) {
            std::fprintf(stderr, "the child left memory behind (exit status %d)\n", status);
            std::fflush(stderr);
            status = kChildLeakedStatus;
        }
#endif
        _exit(status);
    }
    setpgid(child, child);
    close(pipeEnds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    char buffer[4096];
    for (;;) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, 100) > 0) {
            ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
            if (count <= 0) break;
            result.output.append(buffer, static_cast<size_t>(count));
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            killed = true;
        }
    }
    close(pipeEnds[0]);
    result.output = WithoutSanitizerNotes(result.output);
    int status = 0;
    waitpid(child, &status, 0);
    result.exited = WIFEXITED(status);
    if (result.exited) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}
