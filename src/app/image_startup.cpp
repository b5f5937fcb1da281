// The image startup window: the show's JPEG picture with a resolution list, a depth list and a Start button.
#include "app/image_startup.h"

#include <cstdlib>
#include <limits>

#include "base/error.h"
#include "platform/dialog_renderer.h"
#include "platform/dialog_templates.h"
#include "platform/events.h"
#include "resources/jpeg_decoder.h"
#include "resources/xml_document.h"

namespace {
using Kind = DialogControlKind;

// The two resolution arrays are parallel: the index selected in the list picks the width. An added
// entry must go into both at the same place, and the bound of 3 in DialogProcedure must follow.
constexpr const char* kResolutionItems[] = {"640x480", "800x600", "1024x768"};
constexpr int kResolutionWidths[] = {640, 800, 1024};
constexpr const char* kDepthItems[] = {"16 Bits", "32 Bits"};

// atoi gives 0 for text that does not begin with a number, so such an attribute places the control
// at 0 or gives it no size.
int IntegerAttribute(const AdvXMLParser::Element& element, const char* name) {
    return std::atoi(element.FindAttribute(name).GetValue().c_str());
}

DialogControl PlacedControl(const AdvXMLParser::Element& element, int id, Kind kind, std::string label) {
    DialogControl control;
    control.id = id;
    control.kind = kind;
    control.label = std::move(label);
    control.x = IntegerAttribute(element, "X");
    control.y = IntegerAttribute(element, "Y");
    control.width = IntegerAttribute(element, "W");
    control.height = IntegerAttribute(element, "H");
    return control;
}
}  // namespace

// The window takes the picture's size, while the two lists and the button take their places from
// the layout's Resolution, Bpp and Start elements. Only the button has a label from the layout.
DialogTemplate ImageStartupTemplate(const AdvXMLParser::Element& layout, int width, int height) {
    DialogTemplate result;
    result.resource = kImageStartupResource;
    result.width = width;
    result.height = height;
    // The picture first: the lists and the button are drawn over it.
    result.controls.push_back(DialogControl{kImageStartupBackground, Kind::Image, "", 0, 0, width, height, 0, 0});
    result.controls.push_back(PlacedControl(layout.FindChild("Resolution"), kImageStartupResolution, Kind::ComboBox, ""));
    result.controls.push_back(PlacedControl(layout.FindChild("Bpp"), kImageStartupDepth, Kind::ComboBox, ""));
    const AdvXMLParser::Element& start = layout.FindChild("Start");
    result.controls.push_back(
        PlacedControl(start, kImageStartupStart, Kind::DefaultButton, start.FindAttribute("Text").GetValue()));
    return result;
}

CImageStartup::CImageStartup(void* instance, const AdvXMLParser::Element& layout)
    : CPopupWindow(instance), m_layout(layout) {
    m_style = kWsSysMenu | kWsMinimizeBox;
}

CImageStartup::~CImageStartup() = default;

// The size and icon arguments are ignored, since the picture decides the size. The base class's
// Create is not called either: no popup surface exists, and the dialog made here runs its own
// modal loop.
void CImageStartup::Create(const std::string& className, const std::string& title, int, int, int) {
    m_className = className;
    m_title = title;
    const std::string backName = m_layout.FindChild("BackImage").FindAttribute("Name").GetValue();
    CJpegDecoder decoder(false);
    // The dimensions are read first because the caller has to supply a pixel buffer of the right
    // size to JpegRead.
    decoder.JpegInfo(backName, m_backWidth, m_backHeight);
    // This must precede the casts to size_t, which would turn a negative dimension into a huge
    // count.
    if (m_backWidth <= 0 || m_backHeight <= 0) ThrowError("Error : [%s] has no pixels", backName.c_str());
    size_t count = static_cast<size_t>(m_backWidth) * static_cast<size_t>(m_backHeight);
    // Keeps count * 3 from wrapping round to a buffer smaller than the picture.
    if (count > std::numeric_limits<size_t>::max() / 3) ThrowError("Error : [%s] is too large", backName.c_str());
    std::vector<unsigned char> rgb(count * 3);
    decoder.JpegRead(backName, rgb.data(), rgb.size());
    // The dialog's images are red, green, blue, alpha in memory.
    m_background.resize(count);
    // Red goes into the lowest byte, which comes first in memory on a little-endian machine: red
    // 0x10, green 0x20, blue 0x30 become 0xFF302010. Alpha is set to opaque.
    for (size_t i = 0; i < count; ++i)
        m_background[i] = 0xFF000000u | (uint32_t{rgb[i * 3 + 2]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3];

    // The dialog is created by its resource number, so the template is registered under that
    // number first.
    AddDialogTemplate(ImageStartupTemplate(m_layout, m_backWidth, m_backHeight));
    m_dialog = CDialogWindow::Create(
        kImageStartupResource,
        [this](CDialogWindow& dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
            return DialogProcedure(dialog, message, wParam, lParam);
        },
        true);
    if (!m_dialog) ThrowError("Can't create main Window");
    m_dialog->SetTitle(title);
    m_dialog->SetImage(kImageStartupBackground, m_backWidth, m_backHeight, m_background);
    for (const char* item : kResolutionItems) m_dialog->AddListItem(kImageStartupResolution, item);
    // The first entries, 640x480 and 16 Bits, match the initial values of m_resultWidth and
    // m_resultDepth.
    m_dialog->SetSelection(kImageStartupResolution, 0);
    for (const char* item : kDepthItems) m_dialog->AddListItem(kImageStartupDepth, item);
    m_dialog->SetSelection(kImageStartupDepth, 0);
    m_active = true;
    m_closed = false;
}

void CImageStartup::RunModal(bool) {
    if (!m_dialog) return;
    m_dialog->Show(true);
    m_dialog->RunModal();
    // The dialog is gone after this and GetDialog returns null; the choice survives because
    // DialogProcedure copied it into members. Another RunModal returns at once unless Create is
    // called again.
    m_dialog.reset();
    m_active = false;
    m_closed = true;
}

intptr_t CImageStartup::DialogProcedure(CDialogWindow& dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmCommand && LowWord(wParam) == kImageStartupStart && HighWord(wParam) == kBnClicked) {
        int depth = dialog.GetSelection(kImageStartupDepth);
        int resolution = dialog.GetSelection(kImageStartupResolution);
        // Only the second entry gives 32 bits; a missing selection counts as 16.
        m_resultDepth = depth == 1 ? 32 : 16;
        // An index outside the list falls back to 640.
        m_resultWidth = kResolutionWidths[resolution >= 0 && resolution < 3 ? resolution : 0];
        // Set nowhere else, so closing the window leaves it false.
        m_startPressed = true;
        dialog.EndDialog(1);
        return 1;
    }
    // The close box and Escape: the viewer does not want the show.
    if (message == kWmCommand && LowWord(wParam) == kIdCancel) {
        dialog.EndDialog(0);
        return 1;
    }
    // Other messages go through the base class's message map, which does not use the surface
    // argument, so null will do.
    return WindowProc(nullptr, message, wParam, lParam);
}
