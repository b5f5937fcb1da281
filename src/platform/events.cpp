// SDL events turned into window messages.
#include "platform/events.h"

#include <SDL.h>

#include <map>
#include <vector>

#include "platform/sdl_window.h"

namespace {
// Keyed by SDL window id. PumpEvents hands a listed window's events to its handler and posts no
// messages for them.
std::map<uint32_t, SdlEventHandler> g_handlers;
// Set when PumpEvents reads SDL_QUIT and not reset here, so nested modal loops can each see it.
bool g_systemQuit = false;

// Low word of kWmSetCursor's lParam; the high word holds the mouse message that caused it, or 0
// when the pointer merely entered.
constexpr intptr_t kHitClient = 1;

// SDL_Event is a union, so the id must be read through the member matching the type. The result 0
// means the event names no window, as with SDL_QUIT.
uint32_t EventWindow(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

// Packs repeat count 1, the scancode in bits 16-23, "was already down" in bit 30 and "released" in
// bit 31. SDL scancode 4 gives 0x00040001 on a first press and 0xC0040001 in the low 32 bits on
// release.
intptr_t KeyLParam(const SDL_KeyboardEvent& key, bool up) {
    intptr_t value = 1 | (static_cast<intptr_t>(key.keysym.scancode & 0xFF) << 16);
    if (key.repeat || up) value |= intptr_t{1} << 30;
    if (up) value |= intptr_t{1} << 31;
    return value;
}
}  // namespace

unsigned VirtualKeyOf(int sdlKey) {
    // SDL letter keys are contiguous lowercase ASCII, so SDLK_c becomes 'A' + 2, which is 0x43,
    // with or without Shift.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + static_cast<unsigned>(sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + static_cast<unsigned>(sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return kVkF1 + static_cast<unsigned>(sdlKey - SDLK_F1);
    switch (sdlKey) {
        case SDLK_ESCAPE: return kVkEscape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return kVkReturn;
        case SDLK_SPACE: return kVkSpace;
        case SDLK_BACKSPACE: return kVkBack;
        case SDLK_TAB: return kVkTab;
        case SDLK_PAUSE: return kVkPause;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return kVkShift;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return kVkControl;
        case SDLK_LALT:
        case SDLK_RALT: return kVkMenu;
        case SDLK_PAGEUP: return kVkPrior;
        case SDLK_PAGEDOWN: return kVkNext;
        case SDLK_END: return kVkEnd;
        case SDLK_HOME: return kVkHome;
        case SDLK_LEFT: return kVkLeft;
        case SDLK_UP: return kVkUp;
        case SDLK_RIGHT: return kVkRight;
        case SDLK_DOWN: return kVkDown;
        case SDLK_INSERT: return kVkInsert;
        case SDLK_DELETE: return kVkDelete;
        case SDLK_PERIOD:
        case SDLK_KP_PERIOD: return kVkOemPeriod;
        // TranslateSdlEvent takes 0 as "no virtual key" and sends no message for that key.
        default: return 0;
    }
}

void TranslateSdlEvent(const SDL_Event& event, const std::function<void(const WindowMessage&)>& emit) {
    uint32_t window = EventWindow(event);
    auto send = [&](unsigned message, uintptr_t wParam, intptr_t lParam) {
        emit(WindowMessage{window, message, wParam, lParam});
    };
    switch (event.type) {
        case SDL_QUIT:
            // Quitting concerns no single window, hence window 0.
            emit(WindowMessage{0, kWmClose, 0, 0});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            unsigned key = VirtualKeyOf(event.key.keysym.sym);
            if (key == 0) break;
            bool up = event.type == SDL_KEYUP;
            // With Alt held, a key goes out as a system key message instead of the ordinary one,
            // not in addition to it.
            bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            unsigned message = up ? (alt ? kWmSysKeyUp : kWmKeyUp) : (alt ? kWmSysKeyDown : kWmKeyDown);
            send(message, key, KeyLParam(event.key, up));
            break;
        }
        case SDL_TEXTINPUT:
            for (const char* c = event.text.text; *c; ++c) {
                // The text is UTF-8 and only its ASCII bytes are sent, so "aé" yields just 'a'.
                // The cast matters because char may be signed, which would make bytes from 0x80 up
                // compare as negative.
                if (static_cast<unsigned char>(*c) < 0x80) send(kWmChar, static_cast<unsigned char>(*c), 1);
            }
            break;
        case SDL_MOUSEMOTION:
            // Sent ahead of the move so the cursor can be chosen first; lParam is 0x02000001 here.
            send(kWmSetCursor, 0, kHitClient | (static_cast<intptr_t>(kWmMouseMove) << 16));
            // Coordinates are cut to 16 bits: x = -5 is stored as 0xFFFB, so readers must
            // sign-extend each word.
            send(kWmMouseMove, 0, MakeLParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            unsigned message = 0;
            if (event.button.button == SDL_BUTTON_LEFT) message = down ? kWmLButtonDown : kWmLButtonUp;
            if (event.button.button == SDL_BUTTON_RIGHT) message = down ? kWmRButtonDown : kWmRButtonUp;
            // Buttons other than left and right produce nothing.
            if (message == 0) break;
            if (down) send(kWmSetCursor, 0, kHitClient | (static_cast<intptr_t>(message) << 16));
            send(message, 0, MakeLParam(event.button.x, event.button.y));
            break;
        }
        case SDL_MOUSEWHEEL:
            // One notch counts as 120 in the high word. A notch of -1 gives -120, masked to
            // 0xFF88, so wParam is 0xFF880000 and the reader must treat that word as signed.
            send(kWmMouseWheel, MakeWParam(0, static_cast<unsigned>(event.wheel.y * 120)), 0);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: send(kWmClose, 0, 0); break;
                case SDL_WINDOWEVENT_MOVED: send(kWmMove, 0, MakeLParam(event.window.data1, event.window.data2)); break;
                // SDL reports this for resizes by the user and by the program alike;
                // SDL_WINDOWEVENT_RESIZED is left to the default case so a user's resize is not
                // sent twice.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    send(kWmSize, 0, MakeLParam(event.window.data1, event.window.data2));
                    break;
                // wParam 1 tells minimising apart from an ordinary resize, which sends 0.
                case SDL_WINDOWEVENT_MINIMIZED: send(kWmSize, 1, 0); break;
                case SDL_WINDOWEVENT_EXPOSED: send(kWmPaint, 0, 0); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: send(kWmActivate, 1, 0); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: send(kWmActivate, 0, 0); break;
                case SDL_WINDOWEVENT_ENTER: send(kWmSetCursor, 0, kHitClient); break;
                default: break;
            }
            break;
        default:
            break;
    }
}

// Registering the same window again replaces its earlier handler.
void RegisterSdlEventHandler(uint32_t window, SdlEventHandler handler) { g_handlers[window] = std::move(handler); }

void UnregisterSdlEventHandler(uint32_t window) { g_handlers.erase(window); }

void PumpEvents() {
    // Without video the pump listeners do not run either.
    if (!VideoInitialised()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The event still goes on to translation, so a kWmClose for window 0 is posted as well.
        if (event.type == SDL_QUIT) g_systemQuit = true;
        uint32_t window = EventWindow(event);
        if (window != 0) {
            auto handler = g_handlers.find(window);
            if (handler != g_handlers.end()) {
                // The handler may unregister itself: call a copy.
                SdlEventHandler call = handler->second;
                call(event);
                continue;
            }
        }
        TranslateSdlEvent(event, PostWindowMessage);
    }
    // Runs once after SDL's queue is drained, not once per event.
    RunPumpListeners();
}

bool SystemQuitRequested() { return g_systemQuit; }

void WaitWindowMessage(WindowMessage& message) {
    // Peeking comes before the video check, so messages already queued are delivered before the
    // quit message is made up.
    while (!PeekWindowMessage(message)) {
        if (!VideoInitialised()) {
            message = WindowMessage{0, kWmQuit, 0, 0};
            return;
        }
        // The null pointer leaves the event in SDL's queue for the next peek to read. The 100 ms
        // limit makes the loop look again even when no SDL event comes.
        SDL_WaitEventTimeout(nullptr, 100);
    }
}
