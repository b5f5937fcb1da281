// The report dialogs: 103 for a plain message, 115 for exceptions, and the entry's way of showing one.
#include "app/error_dialog.h"

#include <cstring>

// The init message is answered here in full, so neither the message map nor OnInitDialog sees it.
// Everything else goes to the base class, whose OnCommand ends the dialog on OK or Cancel.
int CErrorDialog::DialogProc(CDialogWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) {
        window.SetItemText(kControlErrorMessage, m_message);
        window.SetItemText(kControlErrorLastError, std::strerror(m_lastError));
        window.SetItemText(kControlErrorTraceback, "Not available");
        window.SetTopMost(true);
        window.SetTitle(m_title);
        return 1;
    }
    return CDialogBox::DialogProc(window, message, wParam, lParam);
}

// Reached through the base class's message map; the base call at the end sets the title.
bool CExceptionDialog::OnInitDialog() {
    if (m_window) {
        m_window->SetTopMost(true);
        m_window->SetMonospace(kControlExceptionText, true);
        m_window->SetItemText(kControlExceptionText, m_text);
    }
    return CDialogBox::OnInitDialog();
}

void ShowErrorReport(const ErrorReport& report, const std::string& title, void* instance) {
    // Any number other than 115 gets the plain dialog, the only one that shows lastError.
    if (report.dialog == kExceptionDialogResource) {
        CExceptionDialog dialog(report.text);
        dialog.DoModal(instance, nullptr, kDialogException, title);
    } else {
        CErrorDialog dialog(report.text, report.lastError);
        dialog.DoModal(instance, nullptr, kDialogError, title);
    }
}
