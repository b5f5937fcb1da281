// The main window in a web page: the page's canvas (#canvas). The page scales it to its place with the
// aspect kept and puts it full screen on request; its drawing buffer is the back buffer's size.
#include <emscripten/html5.h>

#include <algorithm>
#include <vector>

#include "platform/sdl_window.h"

namespace {
uint32_t g_nextId = 1;
bool g_forcedHeadless = false;

constexpr const char* kCanvas = "#canvas";

void ScreenSize(int& width, int& height) {
    EmscriptenFullscreenChangeEvent state{};
    width = 640;
    height = 480;
    if (emscripten_get_fullscreen_status(&state) == EMSCRIPTEN_RESULT_SUCCESS && state.screenWidth > 0) {
        width = state.screenWidth;
        height = state.screenHeight;
    }
}
}  // namespace

// The page is the display.
bool DisplayAvailable() { return true; }
void SetHeadless(bool headless) { g_forcedHeadless = headless; }
bool IsHeadless() { return g_forcedHeadless; }
bool InitVideo() { return !g_forcedHeadless; }
bool VideoInitialised() { return !g_forcedHeadless; }

// The canvas has no frame or caption; full screen is the screen's size.
int GetSystemMetric(int index) {
    int width = 0, height = 0;
    switch (index) {
        case kSmCxFullScreen: ScreenSize(width, height); return width;
        case kSmCyFullScreen: ScreenSize(width, height); return height;
        default: return 0;
    }
}

CMainWindow* CMainWindow::Create(const MainWindowDesc& desc, WindowProcedure procedure) {
    auto* window = new CMainWindow(desc, procedure);
    window->m_clientWidth = std::max(1, desc.outerWidth);
    window->m_clientHeight = std::max(1, desc.outerHeight);
    emscripten_set_canvas_element_size(kCanvas, window->m_clientWidth, window->m_clientHeight);
    window->m_id = g_nextId++;
    window->m_visible = true;
    RegisterMainWindow(window);
    return window;
}

CMainWindow::~CMainWindow() { UnregisterMainWindow(this); }

void CMainWindow::Show(bool visible) { m_visible = visible; }

// The canvas is the client area and keeps the size it was made with, the selected mode's (the outer sizes the
// application asks for add a frame and a margin a canvas does not have); the page fits it to its place.
void CMainWindow::SetOuterSize(int, int) {}

void CMainWindow::GetClientSize(int& width, int& height) const {
    width = m_clientWidth;
    height = m_clientHeight;
    int canvasWidth = 0, canvasHeight = 0;
    if (emscripten_get_canvas_element_size(kCanvas, &canvasWidth, &canvasHeight) == EMSCRIPTEN_RESULT_SUCCESS &&
        canvasWidth > 0) {
        width = canvasWidth;
        height = canvasHeight;
    }
}

ScreenRect CMainWindow::GetClientRectOnScreen() const {
    int width = 0, height = 0;
    GetClientSize(width, height);
    return ScreenRect{0, 0, width, height};
}

// A page cannot minimise its browser window.
void CMainWindow::Minimize() {}

void CMainWindow::HideCursor() {}

intptr_t DefaultWindowProcedure(CMainWindow* window, unsigned message, uintptr_t wParam, intptr_t) {
    if (message == kWmClose || (message == kWmSysCommand && (wParam & 0xFFF0) == kScClose)) {
        window->Show(false);
        window->Send(kWmDestroy, 0, 0);
    }
    return 0;
}
