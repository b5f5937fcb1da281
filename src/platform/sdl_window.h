// The main window (SDL2; the canvas in the web build), the display check and the system metrics the window placement uses.
#pragma once

#include <cstdint>
#include <string>

#include "platform/events.h"

struct SDL_Window;

// A display exists when DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable();
// --headless: no window opens even with a display.
void SetHeadless(bool headless);
// True when forced, when there is no display, or when SDL could only offer an offscreen driver.
bool IsHeadless();
// Starts SDL's video once; false (and headless from then on) when it cannot give a real display.
bool InitVideo();
bool VideoInitialised();

// System metrics the window placement needs, with the Windows indices.
constexpr int kSmCyCaption = 4;
constexpr int kSmCxDlgFrame = 7;
constexpr int kSmCyDlgFrame = 8;
constexpr int kSmCxFullScreen = 16;
constexpr int kSmCyFullScreen = 17;
int GetSystemMetric(int index);

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CMainWindow;
using WindowProcedure = intptr_t (*)(CMainWindow* window, unsigned message, uintptr_t wParam, intptr_t lParam);

struct MainWindowDesc {
    std::string className;
    std::string title;
    int x = 0;
    int y = 0;
    int outerWidth = 640;
    int outerHeight = 480;
    bool windowed = true;
};

// The main window. Headless it exists without an SDL window: messages posted to it are still dispatched.
class CMainWindow {
public:
    // Null when the SDL window cannot be created.
    static CMainWindow* Create(const MainWindowDesc& desc, WindowProcedure procedure);
    ~CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    SDL_Window* GetSdlWindow() const { return m_window; }
    uint32_t GetId() const { return m_id; }
    const std::string& GetClassName() const { return m_className; }
    bool IsWindowed() const { return m_windowed; }

    void Show(bool visible);
    bool IsVisible() const { return m_visible; }
    // Outer size, frame and caption included (as the metrics above count them).
    void SetOuterSize(int width, int height);
    void GetClientSize(int& width, int& height) const;
    ScreenRect GetClientRectOnScreen() const;
    void Minimize();
    void HideCursor();

    intptr_t Send(unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    // The fields both platforms take from the description as they stand.
    CMainWindow(const MainWindowDesc& desc, WindowProcedure procedure);
    SDL_Window* m_window = nullptr;
    uint32_t m_id = 0;
    std::string m_className;
    WindowProcedure m_procedure = nullptr;
    bool m_windowed = true;
    bool m_visible = false;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_x = 0;
    int m_y = 0;
};

// The windows DispatchWindowMessage finds (each platform's CMainWindow registers itself while it exists).
void RegisterMainWindow(CMainWindow* window);
void UnregisterMainWindow(CMainWindow* window);

// Sends a queued message to its window's procedure; 0 when no window takes it. Messages to the thread
// (window 0), other than the quit message, go to the first main window.
intptr_t DispatchWindowMessage(const WindowMessage& message);

// What happens to a message no handler took: closing destroys (hides) the window and sends kWmDestroy,
// the system menu's close and minimise act, a monitor-power or screen-saver request lets the screen blank.
intptr_t DefaultWindowProcedure(CMainWindow* window, unsigned message, uintptr_t wParam, intptr_t lParam);
