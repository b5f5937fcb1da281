// The exception that stops the show with a message meant for the user (script, media, device).
#pragma once

#include <exception>
#include <string>

class CUserException : public std::exception {
public:
    explicit CUserException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};
