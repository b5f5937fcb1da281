// The two ways to stop the show with a message, and the plain-message exception.
#pragma once

#include <exception>
#include <string>

#include "base/user_exception.h"

// A plain message (ThrowError, or a low-level routine's fixed text); reported in dialog 103.
class CPlainError : public std::exception {
public:
    explicit CPlainError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

[[noreturn]] void ThrowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowUserError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pending user error: set by the first ThrowUserError, never cleared.
bool IsUserErrorPending();
const std::string& PendingUserError();
