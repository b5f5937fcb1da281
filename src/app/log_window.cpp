// The log window (dialog 120): the last 200 lines of the log, verbatim, beside the main window.
#include "app/log_window.h"

#include <cstdarg>
#include <cstdio>

bool CLogWindow::Create(const std::string& title) { return CreateModeless(nullptr, nullptr, kDialogLogWindow, title); }

void CLogWindow::AddLine(const char* format, ...) {
    if (!Exists()) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    AddText(text);
}

void CLogWindow::AddText(const char* text) {
    if (!Exists()) return;
    m_lines.emplace_back(text);
    if (m_lines.size() > kMaxLines) m_lines.erase(m_lines.begin());
    m_window->SetLines(kControlLogText, m_lines);
}
