// The skinned startup window: a shaped window drawn from the show's PNG skin, with the video choice buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/popup_window.h"
#include "app/skin_button.h"

namespace AdvXMLParser {
class Element;
}
struct PopupRect;

// Every maximal run of pixels other than pure magenta, row by row: the part of the picture that stays.
std::vector<PopupRect> BuildSkinRegion(const std::vector<uint32_t>& pixels, int width, int height);

class CSkinStartup : public CPopupWindow {
public:
    enum ButtonIndex { kRes640, kRes800, kRes1024, kDepth16, kDepth32, kFullScreen, kStart, kQuit, kKyrelWS, kButtonCount };

    // skin: the SimpleStartup element; it must outlive the window. configFile: where the last choice is kept.
    CSkinStartup(void* instance, const AdvXMLParser::Element& skin, std::string configFile = "kyrel.config");
    ~CSkinStartup() override;

    // Builds the whole window from the skin; the size comes from the background. ThrowError with the skin's
    // messages, PNG errors as the decoder gives them.
    void Create(const std::string& className, const std::string& title, int width, int height, int icon) override;

    // The further virtual operations, in slot order.
    virtual bool OnPaint(uintptr_t wParam, intptr_t lParam);
    virtual bool OnLButtonDown(uintptr_t wParam, intptr_t lParam);
    virtual bool OnLButtonUp(uintptr_t wParam, intptr_t lParam);
    virtual bool OnMouseMove(uintptr_t wParam, intptr_t lParam);
    virtual bool OnSetCursor(uintptr_t wParam, intptr_t lParam);
    virtual bool OnWindowClose(uintptr_t wParam, intptr_t lParam);
    virtual bool OnKeyDown(uintptr_t wParam, intptr_t lParam);

    // Results, valid once the window was closed.
    bool IsStartPressed() const { return m_startPressed; }
    int GetResultWidth() const { return m_resultWidth; }
    int GetResultDepth() const { return m_resultDepth; }
    bool IsResultFullScreen() const { return m_resultFullScreen; }

    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    const CSkinButton& GetButton(int index) const { return *m_buttons[static_cast<size_t>(index)]; }
    // The first button a client position hits, or -1.
    int HitButton(int x, int y) const;
    int GetBackgroundWidth() const { return m_backWidth; }
    int GetBackgroundHeight() const { return m_backHeight; }
    // The picture last composed: background and buttons, 0x00RRGGBB.
    const std::vector<uint32_t>& GetComposition() const { return m_composition; }

private:
    // Radio groups, the FullScreen toggle, Start, Quit and the web button.
    void Press(int index);
    void Select(int index);

    const AdvXMLParser::Element& m_skin;
    std::string m_configFile;
    int m_backWidth = 0;
    int m_backHeight = 0;
    std::vector<uint32_t> m_background;
    std::vector<uint32_t> m_composition;
    std::vector<uint32_t> m_mapping;
    std::vector<std::unique_ptr<CSkinButton>> m_buttons;

    bool m_dragging = false;
    int m_dragCursorX = 0;
    int m_dragCursorY = 0;
    int m_dragWindowX = 0;
    int m_dragWindowY = 0;

    int m_resultWidth = 640;
    bool m_resultFullScreen = true;
    int m_resultDepth = 16;
    bool m_startPressed = false;
};
