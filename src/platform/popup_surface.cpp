// The startup windows' surface: a borderless SDL window cut to a shape, or a picture in memory for tests.
#include "platform/popup_surface.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "platform/events.h"
#include "platform/sdl_window.h"
#include "resources/png_writer.h"

namespace {
// Keeps a picture and a byte mask in memory and mirrors both into an SDL window when there is one;
// without a window the same calls work on memory alone. Create sizes the two buffers, SetShape
// rewrites the mask and ApplyShape hands it to SDL, while Present stores the pixels and blits
// them. Input comes through SDL's queue: the handler registered under the window's id translates
// each event and passes the messages to the sink. The Push methods feed that same queue, so their
// events arrive only when events are pumped.
bool g_offscreen = false;
// Offscreen ids count up from here, well apart from the headless main windows, which start at
// 0x40000000.
uint32_t g_nextOffscreenId = 0x50000000;
}  // namespace

// Read only when a surface is created: changing it leaves existing surfaces as they are.
void SetPopupOffscreen(bool offscreen) { g_offscreen = offscreen; }
bool PopupOffscreen() { return g_offscreen; }

std::unique_ptr<CPopupSurface> CPopupSurface::Create(const std::string& title, int x, int y, int width, int height,
                                                     MessageSink sink) {
    // Checked before the buffers are sized, because a negative width cast to size_t would ask for
    // an enormous allocation.
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<CPopupSurface> surface(new CPopupSurface());
    surface->m_width = width;
    surface->m_height = height;
    surface->m_x = x;
    surface->m_y = y;
    surface->m_sink = std::move(sink);
    // The mask starts full, so a surface that never gets a shape reads back as a whole rectangle.
    surface->m_mask.assign(static_cast<size_t>(width) * height, 1);
    surface->m_pixels.assign(static_cast<size_t>(width) * height, 0);
    // The flag is tested first, so an offscreen run does not start SDL video. This path registers
    // no event handler; a test has to deliver the input itself.
    if (g_offscreen || !InitVideo()) {
        surface->m_id = g_nextOffscreenId++;
        return surface;
    }
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    // This call takes unsigned coordinates, so a negative x such as -20 becomes 0 here. The wanted
    // position stays in m_x and m_y, and Show moves the window there.
    surface->m_window = SDL_CreateShapedWindow(title.c_str(), static_cast<unsigned>(std::max(0, x)),
                                               static_cast<unsigned>(std::max(0, y)), static_cast<unsigned>(width),
                                               static_cast<unsigned>(height), flags);
    surface->m_shaped = surface->m_window != nullptr;
    if (!surface->m_window) {
        // The plain window is the fallback when shaping is unsupported. m_shaped stays false, so
        // SetShape still updates the mask but reports failure.
        surface->m_window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
        if (!surface->m_window) return nullptr;
    }
    surface->m_id = SDL_GetWindowID(surface->m_window);
    // The window's pixels exist from the start: making them later counts as a resize, which unshapes the window.
    // They must be the window system's own: an accelerated framebuffer recreates the window without its shape.
    const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // Copied because the hint's text belongs to SDL and may be freed when the hint is set below. A
    // hint that was unset is reset afterwards instead of being given an empty value.
    std::string previous = acceleration ? acceleration : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_GetWindowSurface(surface->m_window);
    if (acceleration) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, previous.c_str());
    } else {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    CPopupSurface* self = surface.get();
    // The captured raw pointer stays valid when the unique_ptr moves, since the object itself does
    // not. The destructor unregisters the handler before the object goes.
    RegisterSdlEventHandler(surface->m_id, [self](const SDL_Event& event) {
        // SDL parks a shaped window off the screen whenever its size is reported, until it is shaped again.
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED)) {
            self->ApplyShape();
        }
        TranslateSdlEvent(event, [self](const WindowMessage& message) {
            if (self->m_sink) self->m_sink(message.message, message.wParam, message.lParam);
        });
    });
    return surface;
}

CPopupSurface::~CPopupSurface() {
    if (!m_window) return;
    // Unregistered first, so that no event pumped during the teardown reaches a surface half
    // destroyed. The capture is released in case the window closes in the middle of a drag.
    UnregisterSdlEventHandler(m_id);
    SDL_CaptureMouse(SDL_FALSE);
    SDL_DestroyWindow(m_window);
    // Let the window system see the window go before anything else opens.
    SDL_PumpEvents();
}

bool CPopupSurface::SetShape(const std::vector<PopupRect>& region) {
    // Each call replaces the former shape. The rectangles add up, overlaps are harmless, and an
    // empty region cuts the whole window away.
    std::fill(m_mask.begin(), m_mask.end(), 0);
    for (const PopupRect& rect : region) {
        int left = std::max(0, rect.left), right = std::min(m_width, rect.right);
        int top = std::max(0, rect.top), bottom = std::min(m_height, rect.bottom);
        for (int y = top; y < bottom; ++y)
            std::fill(m_mask.begin() + static_cast<ptrdiff_t>(y) * m_width + left,
                      m_mask.begin() + static_cast<ptrdiff_t>(y) * m_width + right, 1);
    }
    return ApplyShape();
}

bool CPopupSurface::ApplyShape() {
    // Without a window the mask is the whole result, so this counts as success.
    if (!m_window) return true;
    if (!m_shaped) return false;
    SDL_Surface* shape = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shape) return false;
    SDL_LockSurface(shape);
    for (int y = 0; y < m_height; ++y) {
        // SDL may pad its rows, so the row start comes from the pitch in bytes; the mask has no
        // padding and is indexed by width alone.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(shape->pixels) + static_cast<size_t>(y) * shape->pitch);
        for (int x = 0; x < m_width; ++x) row[x] = m_mask[static_cast<size_t>(y) * m_width + x] ? 0xFFFFFFFFu : 0u;
    }
    SDL_UnlockSurface(shape);
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    // The shape holds only alpha 255 or 0, so the cutoff of 128 separates kept pixels from cut
    // ones.
    mode.parameters.binarizationCutoff = 128;
    bool shaped = SDL_SetWindowShape(m_window, shape, &mode) == 0;
    SDL_FreeSurface(shape);
    if (!shaped) LogPrint("Warning : the startup window cannot be shaped (%s)", SDL_GetError());
    return shaped;
}

void CPopupSurface::Present(const std::vector<uint32_t>& pixels) {
    // A buffer that is too short is dropped whole and the previous picture stays; surplus pixels
    // at the end of a longer one are ignored.
    if (pixels.size() < m_pixels.size()) return;
    // Copied before the window test, so ReadPicture also works offscreen.
    std::copy(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(m_pixels.size()), m_pixels.begin());
    if (!m_window) return;
    // Fetched anew for each picture, because SDL invalidates the window's surface when the window
    // is resized.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target) return;
    // Wraps m_pixels without copying: a width of 100 gives a pitch of 400 bytes. Freeing this
    // surface leaves the pixels alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(m_pixels.data(), m_width, m_height, 32, m_width * 4,
                                                             SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(m_window);
}

void CPopupSurface::Show(bool visible) {
    m_visible = visible;
    if (!m_window) return;
    if (visible) {
        // Shaped windows are created away from the screen; put it where it belongs.
        SDL_SetWindowPosition(m_window, m_x, m_y);
            SDL_ShowWindow(m_window);
            SDL_RaiseWindow(m_window);
    } else {
        SDL_HideWindow(m_window);
    }
}

void CPopupSurface::SetTopMost(bool topMost) {
    if (m_window) SDL_SetWindowAlwaysOnTop(m_window, topMost ? SDL_TRUE : SDL_FALSE);
}

void CPopupSurface::GetPosition(int& x, int& y) const {
    x = m_x;
    y = m_y;
    // A hidden shaped window may be parked elsewhere, so SDL is asked only while the window is
    // shown; otherwise the stored position counts.
    if (m_window && m_visible) SDL_GetWindowPosition(m_window, &x, &y);
}

void CPopupSurface::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
    if (m_window) SDL_SetWindowPosition(m_window, x, y);
}

void CPopupSurface::CursorOnScreen(int clientX, int clientY, int& x, int& y) const {
    // With the mouse over the window the real cursor is read and the client position ignored.
    // Otherwise the position is computed: a surface at (200, 100) and client (15, 8) give (215,
    // 108).
    if (m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MOUSE_FOCUS)) {
        SDL_GetGlobalMouseState(&x, &y);
        return;
    }
    int left = 0, top = 0;
    GetPosition(left, top);
    x = left + clientX;
    y = top + clientY;
}

void CPopupSurface::CaptureMouse(bool capture) {
    if (m_window) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void CPopupSurface::SetArrowCursor() {
    if (!m_window) return;
    // Made on the first call and shared by all surfaces for the rest of the run.
    static SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow) SDL_SetCursor(arrow);
    // Cursor visibility is global in SDL, and a full-screen main window switches it off.
    SDL_ShowCursor(SDL_ENABLE);
}

void CPopupSurface::Raise() {
    if (m_window) SDL_RaiseWindow(m_window);
}

std::vector<uint32_t> CPopupSurface::ReadPicture() const {
    std::vector<uint32_t> picture(m_pixels.size());
    // Inside the shape 0x00102030 becomes 0xFF102030; outside, the result is 0 whatever was
    // presented.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = m_mask[i] ? (0xFF000000u | m_pixels[i]) : 0u;
    return picture;
}

bool CPopupSurface::SavePicture(const std::string& pngPath) const {
    return WritePng(pngPath, m_width, m_height, ReadPicture(), true);
}

void CPopupSurface::PumpEvents(int timeoutMs) {
    // Without SDL video this returns at once, even when a timeout was given.
    if (!VideoInitialised()) return;
    // The null pointer makes SDL wait without taking the event off the queue, so the pump below
    // still finds it.
    if (timeoutMs > 0) SDL_WaitEventTimeout(nullptr, timeoutMs);
    ::PumpEvents();
}

void CPopupSurface::PushMouseMove(int x, int y) {
    if (!m_window) return;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // The window id is what leads the event back to this surface's handler.
    event.motion.windowID = m_id;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void CPopupSurface::PushMouseButton(int x, int y, bool down) {
    if (!m_window) return;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = m_id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void CPopupSurface::PushKey(unsigned virtualKey) {
    if (!m_window) return;
    // Any key other than Return and Space is sent as Escape.
    SDL_Keycode key = virtualKey == kVkReturn ? SDLK_RETURN : virtualKey == kVkSpace ? SDLK_SPACE : SDLK_ESCAPE;
    // One call queues a complete press, key down and then key up.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = m_id;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
    }
}
