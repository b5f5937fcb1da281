// The base of the skinned startup windows: a popup window with its own message map and modal loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CPopupSurface;

// Window styles the popup keeps (the surface itself is always borderless).
constexpr unsigned kWsSysMenu = 0x00080000;
constexpr unsigned kWsThickFrame = 0x00040000;
constexpr unsigned kWsMinimizeBox = 0x00020000;

// The address the startup windows' web buttons open.
constexpr const char* kKyrelWebAddress = "https://kyrel.example.org/";
// Opens an address in the desktop's browser (xdg-open, no shell); tests replace the opener.
void OpenWebPage(const std::string& address);
void SetWebPageOpener(std::function<void(const std::string& address)> opener);

// The client position a mouse message carries in lParam.
inline int MouseX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline int MouseY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

class CPopupWindow {
public:
    // True: handled, no default processing after it.
    using MessageHandler = std::function<bool(CPopupWindow& window, uintptr_t wParam, intptr_t lParam)>;

    explicit CPopupWindow(void* instance);
    CPopupWindow(const CPopupWindow&) = delete;
    CPopupWindow& operator=(const CPopupWindow&) = delete;

    // The virtual operations, in slot order.
    virtual ~CPopupWindow();
    // A window of width x height client pixels centred on the screen. ThrowError "Can't create main Window".
    virtual void Create(const std::string& className, const std::string& title, int width, int height, int icon);
    // Shows the window, then dispatches its messages until it is closed; poll calls OnIdle between messages
    // without waiting for them.
    virtual void RunModal(bool poll);
    // Message-map dispatch: 1 when a handler took the message, else the default processing's result.
    virtual intptr_t WindowProc(CPopupSurface* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    virtual void OnIdle();
    virtual bool OnClose(uintptr_t wParam, intptr_t lParam);

    void AddMessageHandler(unsigned message, MessageHandler handler);
    // Straight to the window procedure, as a sent message.
    intptr_t Send(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Into the window's queue, taken by RunModal.
    void Post(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Sends kWmDestroy and takes the window away.
    void Destroy();

    CPopupSurface* GetSurface() const { return m_window.get(); }
    bool IsActive() const { return m_active; }
    bool IsClosed() const { return m_closed; }
    unsigned GetStyle() const { return m_style; }

protected:
    // What a message no handler took gets: closing destroys the window.
    intptr_t DefaultProc(unsigned message, uintptr_t wParam, intptr_t lParam);

    std::unique_ptr<CPopupSurface> m_window;
    void* m_instance = nullptr;
    bool m_fullScreen = false;
    unsigned m_style = kWsSysMenu | kWsThickFrame | kWsMinimizeBox;
    bool m_active = false;
    bool m_closed = false;
    std::string m_className;
    std::map<unsigned, MessageHandler> m_messageHandlers;

private:
    struct QueuedMessage {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::deque<QueuedMessage> m_queue;
};
