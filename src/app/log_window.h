// The log window (dialog 120): the last 200 lines of the log, verbatim, beside the main window.
#pragma once

#include <string>
#include <vector>

#include "app/dialog_box.h"

class CLogWindow : public CDialogBox {
public:
    static constexpr size_t kMaxLines = 200;

    // Creates the modeless window, no parent.
    bool Create(const std::string& title);
    bool Exists() const { return m_window != nullptr; }

    // printf-style: one line. Nothing happens while the window does not exist.
    void AddLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One line taken as it is (the log's sink: a line is never used as a format again).
    void AddText(const char* text);

    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};
