// The main window on SDL2, the display check and the system metrics the window placement uses.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Decides whether a display can be used, starts SDL's video and builds the main window on it, or a
// headless one that has only an id and stored sizes. The result of InitVideo is kept: after a
// success later calls return at once, and after a failure IsHeadless stays true. Callers give
// outer sizes, from which a nominal frame and caption are taken off to get the client size SDL
// wants. A window registers itself for message dispatch, and DefaultWindowProcedure supplies the
// default handling.
bool g_forcedHeadless = false;
bool g_videoInitialised = false;
bool g_videoFailed = false;
// Headless windows have no SDL id: they are numbered from here.
uint32_t g_nextHeadlessId = 0x40000000;

// The nominal frame and caption of a dialog-framed window; the window manager draws the real ones.
constexpr int kDialogFrame = 3;
constexpr int kCaption = 19;

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as missing.
    return value && *value;
}
}  // namespace

bool DisplayAvailable() { return HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY"); }

void SetHeadless(bool headless) { g_forcedHeadless = headless; }

bool IsHeadless() { return g_forcedHeadless || g_videoFailed || !DisplayAvailable(); }

bool InitVideo() {
    // Tested before IsHeadless, so forcing headless after video has started does not make this
    // return false.
    if (g_videoInitialised) return true;
    if (IsHeadless()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // Remembered, so a failed start is not tried again.
        g_videoFailed = true;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        // SDL fell back to a driver that shows nothing: treat the run as headless.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_videoFailed = true;
        return false;
    }
    g_videoInitialised = true;
    return true;
}

bool VideoInitialised() { return g_videoInitialised; }

int GetSystemMetric(int index) {
    switch (index) {
        case kSmCyCaption: return kCaption;
        case kSmCxDlgFrame:
        case kSmCyDlgFrame: return kDialogFrame;
        case kSmCxFullScreen:
        case kSmCyFullScreen: {
            // Without video the screen counts as 640 x 480, which makes the full-screen metrics
            // 640 and 461, the caption being taken off the height.
            SDL_Rect bounds{0, 0, 640, 480};
            if (g_videoInitialised) SDL_GetDisplayUsableBounds(0, &bounds);
            return index == kSmCxFullScreen ? bounds.w : bounds.h - kCaption;
        }
        default: return 0;
    }
}

CMainWindow* CMainWindow::Create(const MainWindowDesc& desc, WindowProcedure procedure) {
    auto* window = new CMainWindow(desc, procedure);
    // A windowed outer size of 640 x 480 leaves a client area of 634 x 455; full screen has no
    // frame to take off.
    int frameWidth = desc.windowed ? 2 * kDialogFrame : 0;
    int frameHeight = desc.windowed ? kCaption + 2 * kDialogFrame : 0;
    // Kept at 1 or more, since an outer size smaller than the frame would come out negative.
    window->m_clientWidth = std::max(1, desc.outerWidth - frameWidth);
    window->m_clientHeight = std::max(1, desc.outerHeight - frameHeight);
    if (InitVideo()) {
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
        // Full screen covers the display at its own mode: the device scales its back buffer into the window.
        flags |= desc.windowed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP;
        // The description places the outer corner while SDL places the client area, so (10, 10)
        // becomes (13, 29).
        window->m_window = SDL_CreateWindow(desc.title.c_str(), desc.x + kDialogFrame, desc.y + kCaption,
                                            window->m_clientWidth, window->m_clientHeight, flags);
        // With video running, a refused window is an error and does not fall back to a headless
        // one.
        if (!window->m_window) {
            delete window;
            return nullptr;
        }
        window->m_id = SDL_GetWindowID(window->m_window);
        window->m_visible = true;
        if (!desc.windowed) window->HideCursor();
    } else {
        // A headless window stays marked invisible until Show is called.
        window->m_id = g_nextHeadlessId++;
    }
    RegisterMainWindow(window);
    return window;
}

CMainWindow::~CMainWindow() {
    // Taken off the dispatch list before the SDL window goes, so no message finds a window being
    // destroyed.
    UnregisterMainWindow(this);
    if (m_window) SDL_DestroyWindow(m_window);
}

void CMainWindow::Show(bool visible) {
    m_visible = visible;
    if (!m_window) return;
    if (visible) {
        SDL_ShowWindow(m_window);
    } else {
        SDL_HideWindow(m_window);
    }
}

void CMainWindow::SetOuterSize(int width, int height) {
    int frameWidth = m_windowed ? 2 * kDialogFrame : 0;
    int frameHeight = m_windowed ? kCaption + 2 * kDialogFrame : 0;
    m_clientWidth = std::max(1, width - frameWidth);
    m_clientHeight = std::max(1, height - frameHeight);
    // In full screen only the stored size changes; the SDL window keeps covering the display.
    if (m_window && m_windowed) SDL_SetWindowSize(m_window, m_clientWidth, m_clientHeight);
}

void CMainWindow::GetClientSize(int& width, int& height) const {
    width = m_clientWidth;
    height = m_clientHeight;
    // The user can resize the window, so SDL's answer replaces the stored size, which serves
    // headless windows.
    if (m_window) SDL_GetWindowSize(m_window, &width, &height);
}

ScreenRect CMainWindow::GetClientRectOnScreen() const {
    // Headless, the client corner is derived with the same offsets Create uses.
    int x = m_x + kDialogFrame;
    int y = m_y + kCaption;
    if (m_window) SDL_GetWindowPosition(m_window, &x, &y);
    int width = 0;
    int height = 0;
    GetClientSize(width, height);
    return ScreenRect{x, y, x + width, y + height};
}

void CMainWindow::Minimize() {
    if (m_window) SDL_MinimizeWindow(m_window);
}

void CMainWindow::HideCursor() {
    // SDL hides the cursor for the whole program, not just this window.
    if (m_window) SDL_ShowCursor(SDL_DISABLE);
}

intptr_t DefaultWindowProcedure(CMainWindow* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case kWmClose:
            // The SDL window stays until its owner deletes it: the device may still present into it.
            window->Show(false);
            window->Send(kWmDestroy, 0, 0);
            return 0;
        case kWmSysCommand:
            // Windows keeps the low four bits of a system command for itself, so they are masked
            // off: 0xF063 compares as 0xF060.
            switch (wParam & 0xFFF0) {
                // Sent on as a close message, so both ways of closing take the same path.
                case kScClose: return window->Send(kWmClose, 0, 0);
                case kScMinimize: window->Minimize(); return 0;
                case kScMonitorPower:
                case kScScreenSave:
                    // SDL holds the screen saver off by default; enabling it lets the display
                    // blank.
                    if (g_videoInitialised) SDL_EnableScreenSaver();
                    return 0;
                default: return 0;
            }
        default:
            return 0;
    }
}
