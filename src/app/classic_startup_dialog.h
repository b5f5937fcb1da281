// The classic startup dialog: driver, device and video mode lists of the render device, and the options.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/dialog_box.h"

class CRenderDevice;
struct CDeviceInfo;
struct CDriverInfo;
struct CVideoMode;

// Control identifiers of the dialog.
constexpr int kControlDriver = 1001;
constexpr int kControlFullScreen = 1002;
constexpr int kControlDevice = 1003;
constexpr int kControlResolution = 1004;
constexpr int kControlTextureCompression = 1005;
constexpr int kControlNoVSync = 1006;
constexpr int kControlShowFrameRate = 1007;
constexpr int kControlAnisotropic = 1008;
constexpr int kControlLoopAnimation = 1009;
constexpr int kControlWebAddress = 1023;

// Puts the dialog's template into the table of dialog templates (once is enough, again does no harm).
void RegisterClassicStartupTemplate();

// Appends 320x240x32, 320x240x16, 720x576x16 and 720x576x32, which the device opens at their explicit size.
void AddExtraModes(CDeviceInfo& device);
// The modes the Resolution list shows, as indices into the device's modes: 16 and 32 bits, and 4:3 unless
// the filter is off, in the device's order.
std::vector<int> ListedModes(const CDeviceInfo& device, bool noVideoModeFilter);
std::string ModeText(const CVideoMode& mode);
// The last device whose name holds "Hardware", else the first.
int PreferredDevice(const CDriverInfo& driver);
// The last listed 640x480x32, else the first.
int PreferredMode(const CDeviceInfo& device, const std::vector<int>& listed);

class CClassicStartupDialog : public CDialogBox {
public:
    CClassicStartupDialog(CRenderDevice& device, bool noVideoModeFilter);

    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam) override;

    // Results once the dialog ended with Start.
    bool IsFullScreen() const { return m_fullScreen; }
    bool IsTextureCompression() const { return m_textureCompression; }
    bool IsNoVSync() const { return m_noVSync; }
    bool IsShowFrameRate() const { return m_showFrameRate; }
    // The web address is lit (enabled) while the cursor is over it.
    bool IsWebAddressLit() const { return m_webAddressLit; }

private:
    CDriverInfo* SelectedDriver() const;
    CDeviceInfo* SelectedDevice() const;
    void FillDevices();
    void FillModes();
    void Accept();
    bool OnMouseMove(intptr_t lParam);

    CRenderDevice& m_device;
    bool m_noVideoModeFilter = false;
    // The devices whose mode list already holds the extra modes.
    std::set<const CDeviceInfo*> m_extended;
    std::vector<int> m_listedModes;
    bool m_fullScreen = false;
    bool m_textureCompression = false;
    bool m_noVSync = false;
    bool m_showFrameRate = false;
    bool m_anisotropic = false;
    bool m_loopAnimation = false;
    bool m_webAddressLit = false;
};
