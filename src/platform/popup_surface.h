// The startup windows' surface: a borderless SDL window cut to a shape, or a picture in memory for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// A rectangle of a window region, in client pixels: [left, right) x [top, bottom).
struct PopupRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Tests make every popup surface offscreen: no SDL window, input comes from the test.
void SetPopupOffscreen(bool offscreen);
bool PopupOffscreen();

class CPopupSurface {
public:
    // Receives the window messages (kWmMouseMove, kWmKeyDown ...) that the window's SDL events stand for.
    using MessageSink = std::function<void(unsigned message, uintptr_t wParam, intptr_t lParam)>;

    // A hidden borderless window of width x height client pixels at (x, y) on the screen, or an offscreen
    // picture when popups are offscreen or no display can be opened. Null when SDL refuses the window.
    static std::unique_ptr<CPopupSurface> Create(const std::string& title, int x, int y, int width, int height,
                                                 MessageSink sink);
    ~CPopupSurface();
    CPopupSurface(const CPopupSurface&) = delete;
    CPopupSurface& operator=(const CPopupSurface&) = delete;

    bool IsOffscreen() const { return m_window == nullptr; }
    // The SDL window id, or an id of our own for offscreen surfaces.
    uint32_t GetId() const { return m_id; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Keeps only the pixels inside the rectangles; the rest of the window is cut away (clicks go through).
    // False when the window system cannot shape windows: the window stays rectangular.
    bool SetShape(const std::vector<PopupRect>& region);
    // Shows 0x00RRGGBB pixels, width x height, top row first.
    void Present(const std::vector<uint32_t>& pixels);
    void Show(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetTopMost(bool topMost);
    void GetPosition(int& x, int& y) const;
    void SetPosition(int x, int y);
    // The cursor on the screen; a client position for offscreen surfaces, which have no real cursor.
    void CursorOnScreen(int clientX, int clientY, int& x, int& y) const;
    // Mouse capture while dragging: moves outside the window still arrive.
    void CaptureMouse(bool capture);
    void SetArrowCursor();
    void Raise();

    // The pixels last presented, 0xAARRGGBB with alpha 0 where the shape cuts the window away.
    std::vector<uint32_t> ReadPicture() const;
    bool SavePicture(const std::string& pngPath) const;

    // Input for tests: events for this window put on SDL's own queue, read back like the window system's.
    void PushMouseMove(int x, int y);
    void PushMouseButton(int x, int y, bool down);
    // Enter, Space and Escape.
    void PushKey(unsigned virtualKey);

    // Reads the SDL events waiting, or waits up to timeoutMs for one; the windows' sinks get them.
    static void PumpEvents(int timeoutMs);

private:
    CPopupSurface() = default;
    bool ApplyShape();

    SDL_Window* m_window = nullptr;
    uint32_t m_id = 0;
    int m_width = 0;
    int m_height = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_visible = false;
    bool m_shaped = false;
    std::vector<uint8_t> m_mask;  // 1 inside the shape
    std::vector<uint32_t> m_pixels;
    MessageSink m_sink;
};
