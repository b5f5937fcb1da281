// ThrowError and ThrowUserError, with the pending user error they leave behind.
#include "base/error.h"

#include <cstdarg>
#include <cstdio>

#include "base/log.h"

namespace {
bool g_userErrorPending = false;
std::string g_userErrorMessage;

void DebuggerOutput(const std::string& text) {
    // No debugger channel on Linux; standard error serves when the debug log is on.
    (void)text;
}
}  // namespace

void ThrowError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DebuggerOutput(text);
    throw CPlainError(text);
}

void ThrowUserError(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_userErrorMessage = text;
    DebuggerOutput(g_userErrorMessage + "\r\n");
    g_userErrorPending = true;
    LogWriteRawLine("------------ Exception -------------");
    LogWriteRawLine("");
    LogWriteRawLine(text);
    LogWriteRawLine("------------------------------------");
    throw CUserException(text);
}

bool IsUserErrorPending() { return g_userErrorPending; }
const std::string& PendingUserError() { return g_userErrorMessage; }
