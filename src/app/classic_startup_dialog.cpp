// The classic startup dialog: driver, device and video mode lists of the render device, and the options.
#include "app/classic_startup_dialog.h"

#include <cstdio>

#include "app/popup_window.h"
#include "platform/dialog_templates.h"
#include "render/device.h"

namespace {
using Kind = DialogControlKind;

// Runs the startup dialog, in which each list depends on the one before: picking a driver refills
// the devices, and picking a device refills the video modes. ListedModes filters a device's modes,
// and m_listedModes maps each row of the resolution list back to its index in that device's modes.
// Accept reads the controls when OK arrives and hands driver, device and mode to the render
// device, while the remaining options are kept in members. The modes in the table below are
// appended to a device the first time it is shown.
constexpr CVideoMode kExtraModes[] = {
    {320, 240, 32, 0},
    {320, 240, 16, 0},
    {720, 576, 16, 0},
    {720, 576, 32, 0},
};

// The id -1 marks labels and the frame, which the code never addresses. The web address button
// starts disabled, and OnMouseMove enables it while the pointer is over it.
DialogTemplate ClassicStartupTemplate() {
    return {kDialogClassicStartup, "Startup", 360, 304,
            {
                {-1, Kind::Static, "Driver", 12, 13, 84, 18, 0, 0},
                {kControlDriver, Kind::ComboBox, "", 100, 10, 248, 22, 0, 0},
                {-1, Kind::Static, "Device", 12, 43, 84, 18, 0, 0},
                {kControlDevice, Kind::ComboBox, "", 100, 40, 248, 22, 0, 0},
                {-1, Kind::Static, "Resolution", 12, 73, 84, 18, 0, 0},
                {kControlResolution, Kind::ComboBox, "", 100, 70, 248, 22, 0, 0},
                {-1, Kind::GroupBox, "Options", 12, 104, 336, 100, 0, 0},
                {kControlFullScreen, Kind::CheckBox, "&Fullscreen", 24, 124, 150, 20, 0, 0},
                {kControlTextureCompression, Kind::CheckBox, "Texture Compression", 24, 150, 160, 20, 0, 0},
                {kControlNoVSync, Kind::CheckBox, "No VSync", 24, 176, 150, 20, 0, 0},
                {kControlShowFrameRate, Kind::CheckBox, "Show Frame Rate", 190, 124, 150, 20, 0, 0},
                {kControlAnisotropic, Kind::CheckBox, "Anisotropic Filtering", 190, 150, 154, 20, 0, 0},
                {kControlLoopAnimation, Kind::CheckBox, "Loop Animation", 190, 176, 150, 20, 0, 0},
                {kIdOkControl, Kind::DefaultButton, "&Start", 60, 220, 100, 28, 0, 0},
                {kIdCancelControl, Kind::Button, "&Quit", 200, 220, 100, 28, 0, 0},
                {kControlWebAddress, Kind::Button, kKyrelWebAddress, 60, 266, 240, 22, kControlDisabled, 0},
            }};
}
}  // namespace

void RegisterClassicStartupTemplate() { AddDialogTemplate(ClassicStartupTemplate()); }

// Appends without looking for duplicates, so the caller must see to it that a device is extended
// once.
void AddExtraModes(CDeviceInfo& device) {
    for (const CVideoMode& mode : kExtraModes) device.modes.push_back(mode);
}

// Returns indexes into device.modes, not copies. 640x480 passes the shape test (480 x 4 = 640 x 3
// = 1920); 720x576 does not (2304 against 2160), so those extra modes appear only with the filter
// off.
std::vector<int> ListedModes(const CDeviceInfo& device, bool noVideoModeFilter) {
    std::vector<int> listed;
    for (size_t index = 0; index < device.modes.size(); ++index) {
        const CVideoMode& mode = device.modes[index];
        if (mode.bits != 16 && mode.bits != 32) continue;
        // Exactly 3/4: in integers, so that no rounding lets a near shape through.
        if (!noVideoModeFilter && int64_t{mode.height} * 4 != int64_t{mode.width} * 3) continue;
        listed.push_back(static_cast<int>(index));
    }
    return listed;
}

std::string ModeText(const CVideoMode& mode) {
    char text[64];
    std::snprintf(text, sizeof(text), "%dx%dx%d", mode.width, mode.height, mode.bits);
    return text;
}

// The search runs to the end, so the last matching name wins. Without a match, or with no devices,
// the result is 0, and the caller must check for an empty list.
int PreferredDevice(const CDriverInfo& driver) {
    int preferred = 0;
    for (size_t index = 0; index < driver.devices.size(); ++index) {
        if (driver.devices[index].name.find("Hardware") != std::string::npos) preferred = static_cast<int>(index);
    }
    return preferred;
}

// The result is a row of the list, not an index into device.modes. If rows hold modes 2, 5 and 7
// and mode 5 is 640x480 at 32 bits, it returns 1. With duplicates the last one wins, and without a
// match it is row 0.
int PreferredMode(const CDeviceInfo& device, const std::vector<int>& listed) {
    int preferred = 0;
    for (size_t item = 0; item < listed.size(); ++item) {
        const CVideoMode& mode = device.modes[static_cast<size_t>(listed[item])];
        if (mode.width == 640 && mode.height == 480 && mode.bits == 32) preferred = static_cast<int>(item);
    }
    return preferred;
}

CClassicStartupDialog::CClassicStartupDialog(CRenderDevice& device, bool noVideoModeFilter)
    : m_device(device), m_noVideoModeFilter(noVideoModeFilter) {
    RegisterClassicStartupTemplate();
    // The downcast holds because the handler is added to this object itself, which is a
    // CClassicStartupDialog.
    AddMessageHandler(kWmMouseMove, [](CDialogBox& dialog, uintptr_t, intptr_t lParam) {
        return static_cast<CClassicStartupDialog&>(dialog).OnMouseMove(lParam);
    });
}

bool CClassicStartupDialog::OnInitDialog() {
    CDialogBox::OnInitDialog();
    CDialogWindow& window = *m_window;
    window.ResetList(kControlDriver);
    for (int index = 0; index < m_device.GetDriverCount(); ++index)
        window.AddListItem(kControlDriver, m_device.GetDriver(index)->name);
    window.SetSelection(kControlDriver, 0);
    FillDevices();
    return true;
}

// Null when nothing is selected or the row is out of range; the callers treat that as an empty
// choice.
CDriverInfo* CClassicStartupDialog::SelectedDriver() const {
    int selection = m_window->GetSelection(kControlDriver);
    if (selection < 0 || selection >= m_device.GetDriverCount()) return nullptr;
    return m_device.GetDriver(selection);
}

CDeviceInfo* CClassicStartupDialog::SelectedDevice() const {
    CDriverInfo* driver = SelectedDriver();
    int selection = m_window->GetSelection(kControlDevice);
    if (!driver || selection < 0 || selection >= static_cast<int>(driver->devices.size())) return nullptr;
    // Points into the driver's own list, so changes made through it, such as the added modes, stay
    // with the device.
    return &driver->devices[static_cast<size_t>(selection)];
}

void CClassicStartupDialog::FillDevices() {
    CDialogWindow& window = *m_window;
    window.ResetList(kControlDevice);
    if (CDriverInfo* driver = SelectedDriver()) {
        for (const CDeviceInfo& device : driver->devices) window.AddListItem(kControlDevice, device.name);
        if (!driver->devices.empty()) window.SetSelection(kControlDevice, PreferredDevice(*driver));
    }
    // Runs even without a driver or device, so that the resolution list does not keep the modes of
    // the previous choice.
    FillModes();
}

void CClassicStartupDialog::FillModes() {
    CDialogWindow& window = *m_window;
    window.ResetList(kControlResolution);
    // Cleared together with the visible list, before the early return, so that rows and indexes
    // never disagree.
    m_listedModes.clear();
    CDeviceInfo* device = SelectedDevice();
    if (!device) return;
    // The insert succeeds only the first time this dialog meets the device, so going back to it
    // does not add the extra modes again. This must come before ListedModes, which would otherwise
    // miss them.
    if (m_extended.insert(device).second) AddExtraModes(*device);
    m_listedModes = ListedModes(*device, m_noVideoModeFilter);
    for (int index : m_listedModes) window.AddListItem(kControlResolution, ModeText(device->modes[static_cast<size_t>(index)]));
    if (!m_listedModes.empty()) window.SetSelection(kControlResolution, PreferredMode(*device, m_listedModes));
}

bool CClassicStartupDialog::OnCommand(uintptr_t wParam) {
    int control = static_cast<int>(LowWord(wParam));
    unsigned notification = HighWord(wParam);
    if (control == kControlDriver && notification == kCbnSelChange) {
        FillDevices();
        return true;
    }
    if (control == kControlDevice && notification == kCbnSelChange) {
        FillModes();
        return true;
    }
    if (control == kControlWebAddress && notification == kBnClicked) {
        OpenWebPage(kKyrelWebAddress);
        return true;
    }
    // The controls are read before the base class handles the command; OK is then passed on to it
    // like any command not answered above.
    if (control == kIdOk) Accept();
    return CDialogBox::OnCommand(wParam);
}

void CClassicStartupDialog::Accept() {
    CDialogWindow& window = *m_window;
    m_fullScreen = window.IsChecked(kControlFullScreen);
    m_textureCompression = window.IsChecked(kControlTextureCompression);
    m_noVSync = window.IsChecked(kControlNoVSync);
    m_showFrameRate = window.IsChecked(kControlShowFrameRate);
    m_anisotropic = window.IsChecked(kControlAnisotropic);
    // Unlike the other check boxes, this one is passed to the render device at once as well as
    // kept.
    m_device.SetAnisotropic(m_anisotropic);
    m_loopAnimation = window.IsChecked(kControlLoopAnimation);
    CDriverInfo* driver = SelectedDriver();
    CDeviceInfo* device = SelectedDevice();
    int item = window.GetSelection(kControlResolution);
    m_device.SelectDriver(driver);
    m_device.SelectDevice(device);
    // Stays null when no device or row is selected. Otherwise the row goes through m_listedModes:
    // row 1 of {2, 5, 7} selects modes[5]. The pointer refers to an element of the vector, so
    // modes must not be appended while it is in use.
    CVideoMode* mode = nullptr;
    if (device && item >= 0 && item < static_cast<int>(m_listedModes.size()))
        mode = &device->modes[static_cast<size_t>(m_listedModes[static_cast<size_t>(item)])];
    m_device.SelectMode(mode);
}

bool CClassicStartupDialog::OnMouseMove(intptr_t lParam) {
    if (!m_window) return false;
    const DialogTemplate& layout = m_window->GetTemplate();
    int x = MouseX(lParam), y = MouseY(lParam);
    for (const DialogControl& control : layout.controls) {
        if (control.id != kControlWebAddress) continue;
        // The right and bottom edges are outside: with the template's 60, 266, 240 and 22, x runs
        // from 60 to 299 and y from 266 to 287. The test uses the template's rectangle, so it
        // works while the button is disabled.
        bool inside = x >= control.x && x < control.x + control.width && y >= control.y && y < control.y + control.height;
        m_webAddressLit = inside;
        m_window->EnableItem(kControlWebAddress, inside);
    }
    return false;
}
