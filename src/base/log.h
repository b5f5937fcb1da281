// The global log: Logging.txt and the log window, both optional.
#pragma once

#include <string>
#include <vector>

// printf-style; callable from anywhere at any time, does nothing visible when no sink is open.
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens (re-creates) the log file. False when it cannot be opened: the file log stays off.
bool LogOpenFile(const char* name);
void LogCloseFile();
bool LogFileIsOpen();

// Writes one raw line (no time stamp) to the log file when it is open.
void LogWriteRawLine(const char* text);

// Connects LogPrint to a log window; a null function disconnects it.
using LogSinkFunction = void (*)(void* window, const char* text);
void SetLogSink(LogSinkFunction function, void* window);

// While set, lines logged on the calling thread are kept in `lines` instead (null ends it): a worker
// thread's lines are handed to the thread that owns the log and its window, which logs them in turn.
void LogCaptureThisThread(std::vector<std::string>* lines);
