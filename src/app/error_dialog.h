// The report dialogs: 103 for a plain message, 115 for exceptions, and the entry's way of showing one.
#pragma once

#include <string>

#include "app/dialog_box.h"
#include "app/error_report.h"

class CErrorDialog : public CDialogBox {
public:
    // lastError: the system error number at the failure, shown for information.
    CErrorDialog(std::string message, int lastError) : m_message(std::move(message)), m_lastError(lastError) {}
    int DialogProc(CDialogWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    std::string m_message;
    int m_lastError;
};

class CExceptionDialog : public CDialogBox {
public:
    explicit CExceptionDialog(std::string text) : m_text(std::move(text)) {}
    bool OnInitDialog() override;

private:
    std::string m_text;
};

// Shows the report's dialog modally, no parent, with the given title.
void ShowErrorReport(const ErrorReport& report, const std::string& title, void* instance);
