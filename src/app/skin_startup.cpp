// The skinned startup window: a shaped window drawn from the show's PNG skin, with the video choice buttons.
#include "app/skin_startup.h"

#include "app/configuration.h"
#include "base/error.h"
#include "platform/events.h"
#include "platform/popup_surface.h"
#include "resources/xml_document.h"

namespace {
// Lets the user pick resolution, depth and full screen on a skinned window, and keeps the choice
// as results and in the configuration file. Create must run first: it builds the picture, the
// shape and the buttons, restores the last choice and then connects the handlers. Mouse and keys
// only change button states, which OnPaint composes into the picture and OnWindowClose turns into
// results. The handlers return false, so default processing still follows, and for a close that is
// what destroys the window.
constexpr uint32_t kCutAway = 0x00FF00FF;

// In the order of ButtonIndex, because a name's place here becomes its button's index in
// m_buttons. Each name is also the skin element the button is read from.
constexpr const char* kButtonNames[CSkinStartup::kButtonCount] = {
    "Res640", "Res800", "Res1024", "Depth16", "Depth32", "FullScreen", "Start", "Quit", "KyrelWS",
};
// Indexed by the values the configuration file stores: resolution 2 is 1024, depth 1 is 32.
constexpr int kResolutionWidths[] = {640, 800, 1024};
constexpr int kDepths[] = {16, 32};

// Relies on the three resolutions standing next to each other in ButtonIndex.
bool IsResolution(int index) { return index >= CSkinStartup::kRes640 && index <= CSkinStartup::kRes1024; }
bool IsDepth(int index) { return index == CSkinStartup::kDepth16 || index == CSkinStartup::kDepth32; }
}  // namespace

std::vector<PopupRect> BuildSkinRegion(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<PopupRect> region;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
        int x = 0;
        while (x < width) {
            if (row[x] == kCutAway) {
                ++x;
                continue;
            }
            int start = x;
            while (x < width && row[x] != kCutAway) ++x;
            // The right edge is exclusive: in a row of six where only pixels 1, 2 and 4 are not
            // magenta, the runs are 1 to 3 and 4 to 5. A row that is all magenta adds nothing.
            region.push_back(PopupRect{start, y, x, y + 1});
        }
    }
    return region;
}

CSkinStartup::CSkinStartup(void* instance, const AdvXMLParser::Element& skin, std::string configFile)
    : CPopupWindow(instance), m_skin(skin), m_configFile(std::move(configFile)) {}

CSkinStartup::~CSkinStartup() = default;

// The size and icon passed in are ignored.
void CSkinStartup::Create(const std::string& className, const std::string& title, int, int, int) {
    const std::string backName = m_skin.FindChild("BackImage").FindAttribute("Name").GetValue();
    SkinImageSize(backName, m_backWidth, m_backHeight);
    // The window has to exist before SetShape is called on it below.
    CPopupWindow::Create(className, title, m_backWidth, m_backHeight, 0);

    SkinImage back = LoadSkinImage(backName);
    m_background = std::move(back.pixels);
    m_window->SetShape(BuildSkinRegion(m_background, m_backWidth, m_backHeight));
    m_composition = m_background;

    const std::string mappingName = m_skin.FindChild("ButtonMapping").FindAttribute("Name").GetValue();
    int mappingWidth = 0, mappingHeight = 0;
    SkinImageSize(mappingName, mappingWidth, mappingHeight);
    // Areas found in the mapping serve directly as positions in the background and in the client
    // area, so both pictures must have the same size.
    if (mappingWidth != m_backWidth || mappingHeight != m_backHeight) {
        ThrowError("Error : ButtonMapping has not a correct size (is %dx%d, should be %dx%d)", mappingWidth,
                   mappingHeight, m_backWidth, m_backHeight);
    }
    m_mapping = LoadSkinImage(mappingName).pixels;

    for (const char* name : kButtonNames) {
        m_buttons.push_back(
            std::make_unique<CSkinButton>(name, m_skin.FindChild(name), m_mapping, m_backWidth, m_backHeight));
    }

    VideoConfig last = ReadVideoConfig(m_configFile.c_str());
    // Any stored value other than 1 or 2 falls back to 640, and any depth other than 1 to 16, so
    // each radio group starts with exactly one button selected.
    m_buttons[last.resolution == 1 ? kRes800 : last.resolution == 2 ? kRes1024 : kRes640]->Select();
    m_buttons[last.pixelDepth == 1 ? kDepth32 : kDepth16]->Select();
    if (last.fullScreen != 0) m_buttons[kFullScreen]->Select();

    // Adapts a member function to the message map. Calls through the member pointer are virtual,
    // so an override in a derived class is the one that runs.
    auto route = [this](unsigned message, bool (CSkinStartup::*handler)(uintptr_t, intptr_t)) {
        AddMessageHandler(message, [handler](CPopupWindow& window, uintptr_t wParam, intptr_t lParam) {
            return (static_cast<CSkinStartup&>(window).*handler)(wParam, lParam);
        });
    };
    // Connected only now, because the handlers index m_buttons by fixed positions and need the
    // full set.
    route(kWmPaint, &CSkinStartup::OnPaint);
    route(kWmLButtonDown, &CSkinStartup::OnLButtonDown);
    route(kWmLButtonUp, &CSkinStartup::OnLButtonUp);
    route(kWmMouseMove, &CSkinStartup::OnMouseMove);
    route(kWmSetCursor, &CSkinStartup::OnSetCursor);
    route(kWmClose, &CSkinStartup::OnWindowClose);
    route(kWmKeyDown, &CSkinStartup::OnKeyDown);
    m_active = true;
    m_window->SetTopMost(true);
}

int CSkinStartup::HitButton(int x, int y) const {
    for (size_t index = 0; index < m_buttons.size(); ++index) {
        if (m_buttons[index]->Hit(x, y)) return static_cast<int>(index);
    }
    return -1;
}

bool CSkinStartup::OnPaint(uintptr_t, intptr_t) {
    // Starting from the clean background each time removes what the buttons' previous states had
    // drawn.
    m_composition = m_background;
    for (const auto& button : m_buttons) button->Draw(m_composition, m_backWidth, m_backHeight);
    if (m_window) m_window->Present(m_composition);
    return false;
}

bool CSkinStartup::OnLButtonDown(uintptr_t, intptr_t lParam) {
    // Only a press beside the buttons starts a drag; a button acts when the mouse is released.
    if (HitButton(MouseX(lParam), MouseY(lParam)) >= 0 || !m_window) return false;
    m_window->CaptureMouse(true);
    // The drag is measured in screen coordinates, since client positions shift as the window
    // itself moves.
    m_window->CursorOnScreen(MouseX(lParam), MouseY(lParam), m_dragCursorX, m_dragCursorY);
    m_window->GetPosition(m_dragWindowX, m_dragWindowY);
    m_dragging = true;
    return false;
}

bool CSkinStartup::OnMouseMove(uintptr_t, intptr_t lParam) {
    int x = MouseX(lParam), y = MouseY(lParam);
    if (m_dragging && m_window) {
        int cursorX = 0, cursorY = 0;
        m_window->CursorOnScreen(x, y, cursorX, cursorY);
        // Measured from the start of the drag, so rounding or lost moves do not add up: a window
        // at 100 grabbed with the cursor at 300 goes to 120 when the cursor reaches 320.
        m_window->SetPosition(m_dragWindowX + cursorX - m_dragCursorX, m_dragWindowY + cursorY - m_dragCursorY);
    }
    for (const auto& button : m_buttons) button->SetHover(button->Hit(x, y));
    OnPaint(0, 0);
    return false;
}

bool CSkinStartup::OnLButtonUp(uintptr_t, intptr_t lParam) {
    if (m_dragging) {
        // The drag ends and the mouse is let go before Press, which may close the window.
        m_dragging = false;
        if (m_window) m_window->CaptureMouse(false);
    }
    // Only the place of release counts: pressing on one button and releasing over another presses
    // the second.
    int index = HitButton(MouseX(lParam), MouseY(lParam));
    if (index >= 0) Press(index);
    // The click may have closed the window.
    if (m_window) OnPaint(0, 0);
    return false;
}

// Releases the rest of a radio group, so one of its buttons stays selected; buttons outside the
// groups leave the others alone.
void CSkinStartup::Select(int index) {
    m_buttons[static_cast<size_t>(index)]->Select();
    if (IsResolution(index)) {
        for (int other = kRes640; other <= kRes1024; ++other)
            if (other != index) m_buttons[static_cast<size_t>(other)]->Release();
    } else if (IsDepth(index)) {
        m_buttons[index == kDepth16 ? kDepth32 : kDepth16]->Release();
    }
}

void CSkinStartup::Press(int index) {
    CSkinButton& button = *m_buttons[static_cast<size_t>(index)];
    if (button.IsSelected()) {
        // The radio groups stay as they are; the FullScreen toggle goes off.
        if (!IsResolution(index) && !IsDepth(index)) button.Release();
        return;
    }
    // Must come before the close is sent, because OnWindowClose reads the Start button's state to
    // tell starting from quitting.
    Select(index);
    if (index == kStart || index == kQuit) {
        Send(kWmClose);
    } else if (index == kKyrelWS) {
        // Released at once, or the next click would find it selected and merely switch it off
        // instead of opening the page.
        button.Release();
        OpenWebPage(kKyrelWebAddress);
    }
}

bool CSkinStartup::OnSetCursor(uintptr_t, intptr_t) {
    if (m_window) m_window->SetArrowCursor();
    return false;
}

bool CSkinStartup::OnKeyDown(uintptr_t wParam, intptr_t) {
    if (wParam == kVkReturn || wParam == kVkSpace) {
        // Selects directly instead of going through Press, which would switch off a Start button
        // that is already selected.
        m_buttons[kStart]->Select();
        Send(kWmClose);
    } else if (wParam == kVkEscape) {
        m_buttons[kQuit]->Select();
        Send(kWmClose);
    }
    return false;
}

// Runs for every kWmClose, so quitting also saves the choice. It reads the buttons before default
// processing destroys the window.
bool CSkinStartup::OnWindowClose(uintptr_t, intptr_t) {
    int resolution = 0;
    // With kRes1024 selected the index is 2, which gives a width of 1024; with none selected it
    // stays 0, which gives 640.
    for (int index = kRes640; index <= kRes1024; ++index)
        if (m_buttons[static_cast<size_t>(index)]->IsSelected()) resolution = index - kRes640;
    int depth = m_buttons[kDepth32]->IsSelected() ? 1 : 0;
    m_resultWidth = kResolutionWidths[resolution];
    m_resultDepth = kDepths[depth];
    m_resultFullScreen = m_buttons[kFullScreen]->IsSelected();
    m_startPressed = m_buttons[kStart]->IsSelected();

    VideoConfig choice;
    choice.resolution = resolution;
    choice.pixelDepth = depth;
    choice.fullScreen = m_resultFullScreen ? 1 : 0;
    // The choice is only remembered for next time: a file that cannot be written changes nothing now.
    WriteVideoConfig(choice, m_configFile.c_str());
    return false;
}
