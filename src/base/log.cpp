// The global log: show time, tab, colon, space, then the message; flushed per line.
#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "base/clock.h"

namespace {
// Sends each formatted line to the file and the sink, or only to a capture list when the calling
// thread has set one. The file and the sink are shared by all threads, the capture pointer is per
// thread.
std::ofstream g_logFile;
LogSinkFunction g_sinkFunction = nullptr;
void* g_sinkWindow = nullptr;
thread_local std::vector<std::string>* t_capturedLines = nullptr;
}  // namespace

void LogPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the closing zero.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    if (t_capturedLines) {
        t_capturedLines->emplace_back(text);
        return;
    }
    if (g_logFile.is_open()) {
        g_logFile << CClock::Now() << "\t: " << text << '\n';
        g_logFile.flush();
    }
    if (g_sinkFunction) g_sinkFunction(g_sinkWindow, text);
}

bool LogOpenFile(const char* name) {
    if (g_logFile.is_open()) g_logFile.close();
    // Clears the error flags an earlier failed open or write may have left on the stream.
    g_logFile.clear();
    g_logFile.open(name, std::ios::out | std::ios::trunc);
    return g_logFile.is_open();
}

void LogCloseFile() {
    if (g_logFile.is_open()) g_logFile.close();
}

bool LogFileIsOpen() { return g_logFile.is_open(); }

void LogWriteRawLine(const char* text) {
    if (!g_logFile.is_open()) return;
    g_logFile << text << '\n';
    g_logFile.flush();
}

void SetLogSink(LogSinkFunction function, void* window) {
    g_sinkFunction = function;
    // Disconnecting also drops the window pointer, so no stale one is kept.
    g_sinkWindow = function ? window : nullptr;
}

void LogCaptureThisThread(std::vector<std::string>* lines) { t_capturedLines = lines; }
