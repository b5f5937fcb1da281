// The small dialog class over our dialog templates, with its message and command maps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/dialog_renderer.h"
#include "platform/events.h"

class CMainWindow;

class CDialogBox {
public:
    // True: handled.
    using MessageHandler = std::function<bool(CDialogBox& dialog, uintptr_t wParam, intptr_t lParam)>;
    using CommandHandler = std::function<void(CDialogBox& dialog)>;

    CDialogBox() = default;
    CDialogBox(const CDialogBox&) = delete;
    CDialogBox& operator=(const CDialogBox&) = delete;

    // The virtual operations, in slot order.
    virtual ~CDialogBox();
    // Runs the dialog until it ends; true when it ended with a nonzero result.
    virtual bool DoModal(void* instance, CMainWindow* parent, int resource, const std::string& title);
    // 1 when a handler of the message map took the message, else 0.
    virtual int DialogProc(CDialogWindow& window, unsigned message, uintptr_t wParam, intptr_t lParam);
    // False when the number is 0 or has no template.
    virtual bool CreateModeless(void* instance, CMainWindow* parent, int resource, const std::string& title);
    virtual void Show(bool visible);
    virtual bool OnInitDialog();
    virtual bool OnCommand(uintptr_t wParam);

    void AddMessageHandler(unsigned message, MessageHandler handler) { m_messageHandlers[message] = std::move(handler); }
    void AddCommandHandler(int control, CommandHandler handler) { m_commandHandlers[control] = std::move(handler); }
    void EndDialog(int result);

    CDialogWindow* GetWindow() const { return m_window.get(); }
    const std::string& GetTitle() const { return m_title; }
    int GetResult() const { return m_result; }

protected:
    std::unique_ptr<CDialogWindow> m_window;
    std::string m_title;
    std::map<unsigned, MessageHandler> m_messageHandlers;
    std::map<int, CommandHandler> m_commandHandlers;
    int m_result = 0;

private:
    void RegisterStandardHandlers();
    CDialogWindow::Procedure MakeProcedure();
};
