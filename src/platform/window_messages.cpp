// The thread's message queue, the listeners called after each pump of the window system's events, and the
// main windows the queued messages go to.
#include <deque>
#include <map>
#include <vector>

#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
// Posted messages wait in one first-in, first-out queue. PeekWindowMessage pumps the platform's
// events before it looks, so a message posted by that pump can come back from the same call.
// DispatchWindowMessage then picks a registered window and hands the message to its procedure
// through Send. Nothing here takes a lock, so posting, pumping and dispatching belong on one
// thread.
std::deque<WindowMessage> g_queue;
std::map<const void*, std::function<void()>> g_pumpListeners;
std::vector<CMainWindow*> g_windows;
}  // namespace

void RunPumpListeners() {
    if (g_pumpListeners.empty()) return;
    // A listener may remove itself: call copies.
    std::vector<std::function<void()>> listeners;
    // A listener removed by an earlier one in this pass still runs once more, from its copy.
    for (auto& entry : g_pumpListeners) listeners.push_back(entry.second);
    for (auto& listener : listeners) listener();
}

void AddPumpListener(const void* owner, std::function<void()> listener) {
    // One listener per owner: adding again under the same owner replaces the former.
    g_pumpListeners[owner] = std::move(listener);
}

void RemovePumpListener(const void* owner) { g_pumpListeners.erase(owner); }

void PostWindowMessage(const WindowMessage& message) { g_queue.push_back(message); }

void PostQuitMessage(int exitCode) {
    g_queue.push_back(WindowMessage{0, kWmQuit, static_cast<uintptr_t>(exitCode), 0});
}

bool PeekWindowMessage(WindowMessage& message) {
    PumpEvents();
    if (g_queue.empty()) return false;
    message = g_queue.front();
    g_queue.pop_front();
    return true;
}

void ClearWindowMessages() { g_queue.clear(); }

void RegisterMainWindow(CMainWindow* window) { g_windows.push_back(window); }

void UnregisterMainWindow(CMainWindow* window) { std::erase(g_windows, window); }

CMainWindow::CMainWindow(const MainWindowDesc& desc, WindowProcedure procedure)
    : m_className(desc.className), m_procedure(procedure), m_windowed(desc.windowed), m_x(desc.x), m_y(desc.y) {}

intptr_t CMainWindow::Send(unsigned message, uintptr_t wParam, intptr_t lParam) {
    return m_procedure ? m_procedure(this, message, wParam, lParam)
                       : DefaultWindowProcedure(this, message, wParam, lParam);
}

intptr_t DispatchWindowMessage(const WindowMessage& message) {
    // Quit carries its exit code in wParam for the message loop; no window receives it.
    if (message.message == kWmQuit) return 0;
    for (CMainWindow* window : g_windows) {
        // Window 0 matches the first registered window; an id nobody has falls through to 0.
        if (message.window == 0 || window->GetId() == message.window) {
            return window->Send(message.message, message.wParam, message.lParam);
        }
    }
    return 0;
}
