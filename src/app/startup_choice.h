// The start-up's video choice: the startup window the configuration names, or the command line and
// kyrel.config when no window is shown, and the device's driver, device and mode that match it.
#pragma once

#include <optional>
#include <string>

class CRenderDevice;
namespace AdvXMLParser {
class Element;
}

// For the skinned windows: the first driver; its first device named with "T&L" or exactly "HAL", else the
// first with "Direct3D HAL"; then its first 4:3 mode of that width and depth.
// ThrowUserError "Cannot find any 3D Hardware accelerator." or "Cound not find any matching VideoMode... Try a
// lower Resolution/Depth.".
void SelectMatchingMode(CRenderDevice& device, int width, int depth);

// For --mode: driver and device as above, then the first mode of exactly that size and depth, whatever its
// shape; a size the device does not list is added to its modes (the player draws into its own back buffer).
void SelectRequestedMode(CRenderDevice& device, int width, int height, int bits);

struct StartupRequest {
    void* instance = nullptr;
    std::string title;
    const AdvXMLParser::Element* root = nullptr;  // DefaultConfig.xml's root: SimpleStartup, SimpleStartup2
    int startupKind = 0;                          // Startup/ID
    bool classicDialog = false;                   // "ClassicDlg"
    bool noVideoModeFilter = false;               // "NoVMFilter"
    bool windowsAllowed = true;                   // false without a display or with --headless
    // The command line's --mode, --window and --fullscreen.
    bool hasMode = false;
    int modeWidth = 0;
    int modeHeight = 0;
    int modeBits = 0;
    std::optional<bool> fullScreen;
    std::string configFile = "kyrel.config";
};

struct StartupChoice {
    bool start = true;  // false: the viewer quit in the startup window
    bool fullScreen = true;
    // Only the classic dialog sets these; otherwise the option flags stay as they are.
    std::optional<bool> noVSync;
    std::optional<bool> textureCompression;
    std::optional<bool> showFrameRate;
};

// Shows the startup window the request names and, unless the viewer quit, leaves driver, device and mode
// selected on the device. Without a window (no display, --mode, an unknown startup kind) the mode comes from
// --mode, else kyrel.config and its defaults, and full screen from --window / --fullscreen, else kyrel.config.
StartupChoice RunStartup(CRenderDevice& device, const StartupRequest& request);
