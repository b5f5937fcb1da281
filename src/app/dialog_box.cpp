// The small dialog class over our dialog templates, with its message and command maps.
#include "app/dialog_box.h"

CDialogBox::~CDialogBox() = default;

// Both maps hold one handler per key, so registering again on each opening does no harm, but it
// replaces any handler the caller added for these two messages. The lambdas call virtual methods,
// so a derived class's overrides run.
void CDialogBox::RegisterStandardHandlers() {
    AddMessageHandler(kWmInitDialog, [](CDialogBox& dialog, uintptr_t, intptr_t) { return dialog.OnInitDialog(); });
    AddMessageHandler(kWmCommand, [](CDialogBox& dialog, uintptr_t wParam, intptr_t) { return dialog.OnCommand(wParam); });
}

CDialogWindow::Procedure CDialogBox::MakeProcedure() {
    return [this](CDialogWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        return DialogProc(window, message, wParam, lParam);
    };
}

bool CDialogBox::DoModal(void* instance, CMainWindow* parent, int resource, const std::string& title) {
    RegisterStandardHandlers();
    m_title = title;
    m_result = 0;
    m_window = CDialogWindow::Create(resource, MakeProcedure(), true);
    if (!m_window) return false;
    // Sent only once m_window is set, because OnInitDialog reaches the window through it.
    m_window->Send(kWmInitDialog, 0, 0);
    // A handler of the init message may already have ended the dialog; its result is then taken
    // and the modal loop is not entered.
    m_result = m_window->IsEnded() ? m_window->GetResult() : m_window->RunModal();
    // The window goes before the return, so GetWindow gives null afterwards while GetResult still
    // answers.
    m_window.reset();
    return m_result != 0;
}

int CDialogBox::DialogProc(CDialogWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto handler = m_messageHandlers.find(message);
    // A handler that returns false counts the same as no handler: the answer is 0.
    if (handler != m_messageHandlers.end() && handler->second(*this, wParam, lParam)) return 1;
    return 0;
}

bool CDialogBox::CreateModeless(void* instance, CMainWindow* parent, int resource, const std::string& title) {
    if (resource == 0 || !FindDialogTemplate(resource)) return false;
    RegisterStandardHandlers();
    m_title = title;
    m_window = CDialogWindow::Create(resource, MakeProcedure(), false);
    if (!m_window) return false;
    m_window->Send(kWmInitDialog, 0, 0);
    m_window->Show(true);
    m_window->SetTitle(title);
    return true;
}

void CDialogBox::Show(bool visible) {
    if (m_window) m_window->Show(visible);
}

bool CDialogBox::OnInitDialog() {
    if (m_window) m_window->SetTitle(m_title);
    return false;
}

bool CDialogBox::OnCommand(uintptr_t wParam) {
    int control = static_cast<int>(LowWord(wParam));
    auto handler = m_commandHandlers.find(control);
    // The control's own handler runs before OK or Cancel ends the dialog, so it can still read the
    // window's controls.
    if (handler != m_commandHandlers.end()) handler->second(*this);
    if (control == kIdOk) {
        EndDialog(1);
        return true;
    }
    if (control == kIdCancel) {
        EndDialog(0);
        return false;
    }
    return false;
}

void CDialogBox::EndDialog(int result) {
    // Kept here as well, since only DoModal copies the window's result back.
    m_result = result;
    // A modeless dialog has no modal loop to end: it stays.
    if (m_window) m_window->EndDialog(result);
}
