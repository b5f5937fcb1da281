// The page's keyboard, mouse and focus events turned into window messages, as the SDL layer turns SDL's.
// Messages name window 0: the first main window, the canvas, takes them.
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
constexpr intptr_t kHitClient = 1;
constexpr const char* kCanvas = "#canvas";

struct CodeKey {
    std::string_view code;
    unsigned key;
};

// KeyboardEvent.code names the key's place, whatever the keyboard's layout writes on it.
constexpr CodeKey kCodeKeys[] = {
    {"Escape", kVkEscape},   {"Enter", kVkReturn},       {"NumpadEnter", kVkReturn}, {"Space", kVkSpace},
    {"Backspace", kVkBack},  {"Tab", kVkTab},            {"Pause", kVkPause},        {"ShiftLeft", kVkShift},
    {"ShiftRight", kVkShift}, {"ControlLeft", kVkControl}, {"ControlRight", kVkControl}, {"AltLeft", kVkMenu},
    {"AltRight", kVkMenu},   {"PageUp", kVkPrior},       {"PageDown", kVkNext},      {"End", kVkEnd},
    {"Home", kVkHome},       {"ArrowLeft", kVkLeft},     {"ArrowUp", kVkUp},         {"ArrowRight", kVkRight},
    {"ArrowDown", kVkDown},  {"Insert", kVkInsert},      {"Delete", kVkDelete},      {"Period", kVkOemPeriod},
    {"NumpadDecimal", kVkOemPeriod},
};

// The virtual key of a KeyboardEvent.code, 0 when it has none.
unsigned VirtualKeyOfCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return code[3];
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int number = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') return 0;
            number = number * 10 + (c - '0');
        }
        return number >= 1 && number <= 12 ? kVkF1 + static_cast<unsigned>(number - 1) : 0;
    }
    for (const CodeKey& entry : kCodeKeys) {
        if (entry.code == code) return entry.key;
    }
    return 0;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    unsigned key = VirtualKeyOfCode(event->code);
    bool up = type == EMSCRIPTEN_EVENT_KEYUP;
    if (key != 0) {
        bool alt = event->altKey != 0;
        unsigned message = up ? (alt ? kWmSysKeyUp : kWmKeyUp) : (alt ? kWmSysKeyDown : kWmKeyDown);
        intptr_t lParam = 1;
        if (event->repeat || up) lParam |= intptr_t{1} << 30;
        if (up) lParam |= intptr_t{1} << 31;
        PostWindowMessage(WindowMessage{0, message, key, lParam});
    }
    // Printable characters also arrive as text, as SDL's text input gives them.
    if (!up && std::strlen(event->key) == 1 && static_cast<unsigned char>(event->key[0]) < 0x80 && !event->ctrlKey)
        PostWindowMessage(WindowMessage{0, kWmChar, static_cast<unsigned char>(event->key[0]), 1});
    // The page's own use of the keys the show takes (scrolling, the browser's help) would fight the show.
    return key != 0 && key != kVkF1 + 10 && key != kVkF1 + 4;
}

// The pointer's place in the back buffer's pixels: the page shows the canvas scaled with its aspect kept.
void CanvasPoint(const EmscriptenMouseEvent* event, int& x, int& y) {
    double cssWidth = 0, cssHeight = 0;
    int width = 0, height = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
    x = static_cast<int>(event->targetX);
    y = static_cast<int>(event->targetY);
    if (width <= 0 || height <= 0 || cssWidth <= 0 || cssHeight <= 0) return;
    double scale = std::min(cssWidth / width, cssHeight / height);
    x = static_cast<int>((event->targetX - (cssWidth - width * scale) / 2) / scale);
    y = static_cast<int>((event->targetY - (cssHeight - height * scale) / 2) / scale);
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void*) {
    int x = 0, y = 0;
    CanvasPoint(event, x, y);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        PostWindowMessage(WindowMessage{0, kWmSetCursor, 0, kHitClient | (static_cast<intptr_t>(kWmMouseMove) << 16)});
        PostWindowMessage(WindowMessage{0, kWmMouseMove, 0, MakeLParam(x, y)});
        return false;
    }
    bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    unsigned message = 0;
    if (event->button == 0) message = down ? kWmLButtonDown : kWmLButtonUp;
    if (event->button == 2) message = down ? kWmRButtonDown : kWmRButtonUp;
    if (message == 0) return false;
    if (down) PostWindowMessage(WindowMessage{0, kWmSetCursor, 0, kHitClient | (static_cast<intptr_t>(message) << 16)});
    PostWindowMessage(WindowMessage{0, message, 0, MakeLParam(x, y)});
    return false;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* event, void*) {
    // One notch of a wheel is 120; the page's deltas point the other way round.
    int notches = event->deltaY < 0 ? 1 : event->deltaY > 0 ? -1 : 0;
    if (notches != 0) PostWindowMessage(WindowMessage{0, kWmMouseWheel, MakeWParam(0, static_cast<unsigned>(notches * 120)), 0});
    return true;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    PostWindowMessage(WindowMessage{0, kWmActivate, type == EMSCRIPTEN_EVENT_FOCUS ? 1u : 0u, 0});
    return false;
}

bool g_listening = false;

void ListenToPage() {
    if (g_listening) return;
    g_listening = true;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, true, OnKey);
    emscripten_set_keyup_callback(window, nullptr, true, OnKey);
    emscripten_set_mousemove_callback(kCanvas, nullptr, true, OnMouse);
    emscripten_set_mousedown_callback(kCanvas, nullptr, true, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, true, OnMouse);
    emscripten_set_wheel_callback(kCanvas, nullptr, true, OnWheel);
    emscripten_set_focus_callback(window, nullptr, true, OnFocus);
    emscripten_set_blur_callback(window, nullptr, true, OnFocus);
}
}  // namespace

// The page's events arrive between frames, straight into the queue; the pump only starts listening.
void PumpEvents() {
    ListenToPage();
    RunPumpListeners();
}

// The page never blocks: with nothing queued the loop goes on to its next frame.
void WaitWindowMessage(WindowMessage& message) {
    if (!PeekWindowMessage(message)) message = WindowMessage{0, kWmPaint, 0, 0};
}

// Closing the page ends the program with it.
bool SystemQuitRequested() { return false; }
