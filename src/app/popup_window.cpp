// The base of the skinned startup windows: a popup window with its own message map and modal loop.
#include "app/popup_window.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/error.h"
#include "platform/events.h"
#include "platform/popup_surface.h"
#include "platform/sdl_window.h"

// POSIX leaves it to the program to declare this variable; it hands the player's environment to
// the browser process.
extern char** environ;

namespace {
// Popup surface id -> its window, for the shared window procedure.
std::map<uint32_t, CPopupWindow*> g_popupWindows;
// Empty until SetWebPageOpener is called, and while it is empty OpenWebPage starts the desktop's
// browser.
std::function<void(const std::string&)> g_webPageOpener;

// How long a blocking modal loop waits for events before looking again.
constexpr int kWaitMilliseconds = 50;

void SpawnBrowser(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    // The argument array needs writable char pointers, hence the string copies. The address is an
    // argument of its own and no shell parses it.
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0) return;
    // Reaped aside so that the browser's start does not hold the startup window.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}
}  // namespace

void OpenWebPage(const std::string& address) {
    if (g_webPageOpener) {
        g_webPageOpener(address);
        return;
    }
    SpawnBrowser(address);
}

void SetWebPageOpener(std::function<void(const std::string& address)> opener) { g_webPageOpener = std::move(opener); }

CPopupWindow::CPopupWindow(void* instance) : m_instance(instance) {}

CPopupWindow::~CPopupWindow() {
    // The map holds plain pointers, so the entry must go before the object does, or a later
    // message would reach a destroyed window.
    if (m_window) g_popupWindows.erase(m_window->GetId());
}

namespace {
// The shared window procedure: a window not in the map (being created or gone) gets nothing done.
intptr_t PopupWindowProcedure(CPopupSurface* surface, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto window = g_popupWindows.find(surface->GetId());
    if (window == g_popupWindows.end()) return 0;
    return window->second->WindowProc(surface, message, wParam, lParam);
}
}  // namespace

void CPopupWindow::Create(const std::string& className, const std::string& title, int width, int height, int) {
    m_className = className;
    InitVideo();
    // Centres the window: 800 pixels on a screen 1920 wide start at x = 560.
    int x = GetSystemMetric(kSmCxFullScreen) / 2 - width / 2;
    int y = GetSystemMetric(kSmCyFullScreen) / 2 - height / 2;
    m_window = CPopupSurface::Create(title, x, y, width, height,
                                     [this](unsigned message, uintptr_t wParam, intptr_t lParam) {
                                         // The surface's events are only queued here; RunModal
                                         // handles them later, outside the surface's callback.
                                         Post(message, wParam, lParam);
                                     });
    if (!m_window) ThrowError("Can't create main Window");
    // Until this entry exists, PopupWindowProcedure does not find the window and Send has no
    // effect.
    g_popupWindows[m_window->GetId()] = this;
    m_active = true;
    m_closed = false;
    AddMessageHandler(kWmDestroy, [](CPopupWindow& window, uintptr_t wParam, intptr_t lParam) {
        return window.OnClose(wParam, lParam);
    });
}

// Each turn handles at most one queued message and then calls OnIdle if the window is still open.
// With `poll` the pump does not wait, so OnIdle runs continuously; otherwise an empty queue waits
// up to 50 ms.
void CPopupWindow::RunModal(bool poll) {
    if (!m_window) return;
    m_window->Show(true);
    Send(kWmPaint);
    while (!m_closed) {
        if (m_queue.empty()) {
            if (m_window->IsOffscreen() && !poll) {
                // Nothing can ever arrive: close as the window's own close box would.
                Send(kWmClose);
                continue;
            }
            CPopupSurface::PumpEvents(poll ? 0 : kWaitMilliseconds);
        }
        if (!m_queue.empty()) {
            // Copied out before the call, because a handler may end in Destroy, which clears the
            // queue.
            QueuedMessage next = m_queue.front();
            m_queue.pop_front();
            if (m_window) PopupWindowProcedure(m_window.get(), next.message, next.wParam, next.lParam);
        }
        if (!m_closed) OnIdle();
    }
}

intptr_t CPopupWindow::WindowProc(CPopupSurface*, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto handler = m_messageHandlers.find(message);
    // A handler that returns true ends the processing; false lets DefaultProc run as well.
    if (handler != m_messageHandlers.end() && handler->second(*this, wParam, lParam)) return 1;
    return DefaultProc(message, wParam, lParam);
}

void CPopupWindow::OnIdle() {}

bool CPopupWindow::OnClose(uintptr_t, intptr_t) {
    m_active = false;
    m_closed = true;
    return false;
}

// One handler per message: a second registration replaces the first.
void CPopupWindow::AddMessageHandler(unsigned message, MessageHandler handler) {
    m_messageHandlers[message] = std::move(handler);
}

// Handled before the call returns, ahead of anything queued by Post.
intptr_t CPopupWindow::Send(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (!m_window) return 0;
    return PopupWindowProcedure(m_window.get(), message, wParam, lParam);
}

void CPopupWindow::Post(unsigned message, uintptr_t wParam, intptr_t lParam) {
    m_queue.push_back(QueuedMessage{message, wParam, lParam});
}

void CPopupWindow::Destroy() {
    if (!m_window) return;
    // The order matters: the message finds its window through the map, so it is sent before the
    // entry is erased, and the erase needs the surface's id, so it comes before the reset.
    Send(kWmDestroy);
    g_popupWindows.erase(m_window->GetId());
    m_window.reset();
    m_queue.clear();
}

intptr_t CPopupWindow::DefaultProc(unsigned message, uintptr_t, intptr_t) {
    if (message == kWmClose) Destroy();
    return 0;
}
