// The image startup window: the show's JPEG picture with a resolution list, a depth list and a Start button.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/popup_window.h"

class CDialogWindow;
struct DialogTemplate;
namespace AdvXMLParser {
class Element;
}

// Identifiers of the window's controls; Start is the default button, so Enter presses it.
constexpr int kImageStartupResource = 1601;
constexpr int kImageStartupBackground = 1602;
constexpr int kImageStartupResolution = 1603;
constexpr int kImageStartupDepth = 1604;
constexpr int kImageStartupStart = 1;

// The window's template from the layout element and the background's size.
DialogTemplate ImageStartupTemplate(const AdvXMLParser::Element& layout, int width, int height);

class CImageStartup : public CPopupWindow {
public:
    // layout: the SimpleStartup2 element; it must outlive the window.
    CImageStartup(void* instance, const AdvXMLParser::Element& layout);
    ~CImageStartup() override;

    // Decodes the background JPEG and builds the window at its size; JPEG errors as the decoder gives them.
    void Create(const std::string& className, const std::string& title, int width, int height, int icon) override;
    // Runs the window until Start is pressed or it is closed.
    void RunModal(bool poll) override;

    // False when the window was closed without Start.
    bool IsStartPressed() const { return m_startPressed; }
    int GetResultWidth() const { return m_resultWidth; }
    int GetResultDepth() const { return m_resultDepth; }
    CDialogWindow* GetDialog() const { return m_dialog.get(); }

private:
    intptr_t DialogProcedure(CDialogWindow& dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

    const AdvXMLParser::Element& m_layout;
    std::unique_ptr<CDialogWindow> m_dialog;
    std::string m_title;
    int m_backWidth = 0;
    int m_backHeight = 0;
    std::vector<uint32_t> m_background;  // as the dialog's image wants it
    bool m_startPressed = false;
    int m_resultWidth = 640;
    int m_resultDepth = 16;
};
