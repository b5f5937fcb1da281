// Window messages and virtual keys with their Windows numbers, and the queue that SDL events feed.
#pragma once

#include <cstdint>
#include <functional>

union SDL_Event;

// Window messages.
constexpr unsigned kWmCreate = 0x0001;
constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmMove = 0x0003;
constexpr unsigned kWmSize = 0x0005;
constexpr unsigned kWmActivate = 0x0006;
constexpr unsigned kWmPaint = 0x000F;
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmQuit = 0x0012;
constexpr unsigned kWmSetCursor = 0x0020;
constexpr unsigned kWmKeyDown = 0x0100;
constexpr unsigned kWmKeyUp = 0x0101;
constexpr unsigned kWmChar = 0x0102;
constexpr unsigned kWmSysKeyDown = 0x0104;
constexpr unsigned kWmSysKeyUp = 0x0105;
constexpr unsigned kWmInitDialog = 0x0110;
constexpr unsigned kWmCommand = 0x0111;
constexpr unsigned kWmSysCommand = 0x0112;
constexpr unsigned kWmTimer = 0x0113;
constexpr unsigned kWmMouseMove = 0x0200;
constexpr unsigned kWmLButtonDown = 0x0201;
constexpr unsigned kWmLButtonUp = 0x0202;
constexpr unsigned kWmRButtonDown = 0x0204;
constexpr unsigned kWmRButtonUp = 0x0205;
constexpr unsigned kWmMouseWheel = 0x020A;

// System commands (wParam of kWmSysCommand).
constexpr uintptr_t kScMinimize = 0xF020;
constexpr uintptr_t kScClose = 0xF060;
constexpr uintptr_t kScScreenSave = 0xF140;
constexpr uintptr_t kScMonitorPower = 0xF170;

// Dialog command identifiers and notifications (high word of kWmCommand's wParam).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr unsigned kBnClicked = 0;
constexpr unsigned kLbnSelChange = 1;
constexpr unsigned kCbnSelChange = 1;
constexpr unsigned kEnChange = 0x0300;

// Virtual keys.
constexpr unsigned kVkBack = 0x08;
constexpr unsigned kVkTab = 0x09;
constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkShift = 0x10;
constexpr unsigned kVkControl = 0x11;
constexpr unsigned kVkMenu = 0x12;
constexpr unsigned kVkPause = 0x13;
constexpr unsigned kVkEscape = 0x1B;
constexpr unsigned kVkSpace = 0x20;
constexpr unsigned kVkPrior = 0x21;
constexpr unsigned kVkNext = 0x22;
constexpr unsigned kVkEnd = 0x23;
constexpr unsigned kVkHome = 0x24;
constexpr unsigned kVkLeft = 0x25;
constexpr unsigned kVkUp = 0x26;
constexpr unsigned kVkRight = 0x27;
constexpr unsigned kVkDown = 0x28;
constexpr unsigned kVkInsert = 0x2D;
constexpr unsigned kVkDelete = 0x2E;
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kVkF12 = 0x7B;
constexpr unsigned kVkOemPeriod = 0xBE;

constexpr uintptr_t MakeWParam(unsigned low, unsigned high) { return (low & 0xFFFF) | ((high & 0xFFFFu) << 16); }
constexpr intptr_t MakeLParam(int low, int high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
constexpr unsigned LowWord(uintptr_t value) { return static_cast<unsigned>(value & 0xFFFF); }
constexpr unsigned HighWord(uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFF); }

struct WindowMessage {
    uint32_t window = 0;  // SDL window id; 0 for messages to the thread (the quit message)
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The virtual key of an SDL key, 0 when it has none.
unsigned VirtualKeyOf(int sdlKey);

// The window messages one SDL event stands for (none, one or several), for the window it names.
void TranslateSdlEvent(const SDL_Event& event, const std::function<void(const WindowMessage&)>& emit);

// Windows that take their SDL events themselves (dialogs) instead of through the queue.
using SdlEventHandler = std::function<void(const SDL_Event& event)>;
void RegisterSdlEventHandler(uint32_t window, SdlEventHandler handler);
void UnregisterSdlEventHandler(uint32_t window);

// Reads what the window system has (SDL; the page's events on the web): events of registered windows go to
// their handlers, the rest into the queue; then the pump listeners run.
void PumpEvents();
// Calls the pump listeners (the end of PumpEvents).
void RunPumpListeners();

// True once the system asked the program to end (SIGINT, SIGTERM, the session closing): modal loops end.
bool SystemQuitRequested();

// Called after each pump (modeless dialogs redraw there).
void AddPumpListener(const void* owner, std::function<void()> listener);
void RemovePumpListener(const void* owner);

// The thread's message queue.
void PostWindowMessage(const WindowMessage& message);
void PostQuitMessage(int exitCode);
// Takes the next message after reading what SDL has; false when none is waiting.
bool PeekWindowMessage(WindowMessage& message);
// Blocks until a message arrives. With no source of events at all (no video, nothing queued) nothing can
// ever arrive: a quit message is returned instead of waiting for ever.
void WaitWindowMessage(WindowMessage& message);
// Drops every queued message (tests, and a new application after an old one).
void ClearWindowMessages();
