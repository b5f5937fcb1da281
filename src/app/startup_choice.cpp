// The start-up's video choice: the startup window the configuration names, or the command line and
// kyrel.config when no window is shown, and the device's driver, device and mode that match it.
#include "app/startup_choice.h"

#include "app/configuration.h"
#ifndef __EMSCRIPTEN__
#include "app/classic_startup_dialog.h"
#include "app/image_startup.h"
#include "app/skin_startup.h"
#endif
#include "base/error.h"
#include "platform/sdl_window.h"
#include "render/device.h"
#include "resources/xml_document.h"

namespace {
#ifndef __EMSCRIPTEN__
// Settles how the player starts and leaves the matching driver, device and mode selected on the
// render device. RunStartup takes the route without a window, the classic dialog or one of two
// skinned windows. The windowless and skinned routes finish in SelectRequestedMode or
// SelectMatchingMode, which both begin with SelectMatchingDevice; after the classic dialog, the
// code only checks that a device and a mode are selected. A search that finds nothing ends in
// ThrowUserError, and a viewer who quits gets a choice with start set to false.
constexpr const char* kStartupClassName = "KyrelStartup";
#endif

// Looks at the first driver only and returns a reference into its own device list, so a mode that
// SelectRequestedMode appends stays with the driver. The two passes set a preference that does not
// depend on list order: with "Direct3D HAL" listed before "Direct3D T&L HAL", the second is
// chosen.
CDeviceInfo& SelectMatchingDevice(CRenderDevice& device) {
    if (device.GetDriverCount() == 0) ThrowUserError("Cannot find any 3D Hardware accelerator.");
    CDriverInfo* driver = device.GetDriver(0);
    device.SelectDriver(driver);
    CDeviceInfo* chosen = nullptr;
    for (CDeviceInfo& candidate : driver->devices) {
        // "HAL" is compared as a whole name, because a substring test would also accept "Direct3D
        // HAL" here and the second pass would lose its meaning as a fallback.
        if (candidate.name.find("T&L") != std::string::npos || candidate.name == "HAL") {
            chosen = &candidate;
            break;
        }
    }
    if (!chosen) {
        for (CDeviceInfo& candidate : driver->devices) {
            if (candidate.name.find("Direct3D HAL") != std::string::npos) {
                chosen = &candidate;
                break;
            }
        }
    }
    if (!chosen) ThrowUserError("Cannot find any 3D Hardware accelerator.");
    device.SelectDevice(chosen);
    return *chosen;
}

// Every width other than 800 and 1024 is given 480 lines, so of those only 640 can pass the shape
// test in SelectMatchingMode (480 * 4 = 640 * 3). A width of 1280 also expects 480, but 1920 is
// not 3840, so the search ends in the error.
int ExpectedHeight(int width) {
    switch (width) {
        case 800: return 600;
        case 1024: return 768;
        default: return 480;
    }
}

// Without a window: --mode, else the remembered choice; --window / --fullscreen, else the remembered one.
StartupChoice ChooseWithoutWindow(CRenderDevice& device, const StartupRequest& request) {
    VideoConfig last = ReadVideoConfig(request.configFile.c_str());
    StartupChoice choice;
    // A switch that asks for a window holds the value false, which still counts as given; the
    // remembered setting is used only when the optional is empty.
    choice.fullScreen = request.fullScreen.value_or(last.fullScreen != 0);
    if (request.hasMode) {
        SelectRequestedMode(device, request.modeWidth, request.modeHeight, request.modeBits);
    } else {
        // The height is filled in but not passed on, since SelectMatchingMode derives its own from
        // the width.
        int width = 0, height = 0;
        VideoConfigSize(last.resolution, width, height);
        SelectMatchingMode(device, width, VideoConfigBits(last.pixelDepth));
    }
    return choice;
}

#ifndef __EMSCRIPTEN__
StartupChoice RunClassicDialog(CRenderDevice& device, const StartupRequest& request) {
    CClassicStartupDialog dialog(device, request.noVideoModeFilter);
    StartupChoice choice;
    // Quitting returns before the two checks below, so a viewer who cancels gets no error about a
    // missing device or mode.
    if (!dialog.DoModal(request.instance, nullptr, kDialogClassicStartup, request.title)) {
        choice.start = false;
        return choice;
    }
    // A driver without devices or modes leaves nothing to open.
    if (!device.GetSelectedDevice()) ThrowUserError("Cannot find any 3D Hardware accelerator.");
    if (!device.GetSelectedMode()) ThrowUserError("Cound not find any matching VideoMode... Try a lower Resolution/Depth.");
    choice.fullScreen = dialog.IsFullScreen();
    choice.textureCompression = dialog.IsTextureCompression();
    choice.noVSync = dialog.IsNoVSync();
    choice.showFrameRate = dialog.IsShowFrameRate();
    return choice;
}

const AdvXMLParser::Element& ConfigElement(const StartupRequest& request, const char* name) {
    return request.root ? request.root->FindChild(name) : AdvXMLParser::NullElement();
}
#endif
}  // namespace

void SelectMatchingMode(CRenderDevice& device, int width, int depth) {
    CDeviceInfo& chosen = SelectMatchingDevice(device);
    int height = ExpectedHeight(width);
    for (CVideoMode& mode : chosen.modes) {
        // Cross-multiplying avoids the rounding of a division, and the 64-bit operands keep the
        // products from overflowing: 600 * 4 and 800 * 3 are both 2400.
        bool fourByThree = int64_t{mode.height} * 4 == int64_t{mode.width} * 3;
        if (fourByThree && mode.width == width && mode.height == height && mode.bits == depth) {
            device.SelectMode(&mode);
            return;
        }
    }
    ThrowUserError("Cound not find any matching VideoMode... Try a lower Resolution/Depth.");
}

void SelectRequestedMode(CRenderDevice& device, int width, int height, int bits) {
    CDeviceInfo& chosen = SelectMatchingDevice(device);
    for (CVideoMode& mode : chosen.modes) {
        if (mode.width == width && mode.height == height && mode.bits == bits) {
            device.SelectMode(&mode);
            return;
        }
    }
    chosen.modes.push_back(CVideoMode{width, height, bits, 0});
    // The address is taken from the stored element after the append, since the device keeps a
    // pointer and the temporary is gone. A later request for the same size finds this entry in the
    // loop above and adds no second one.
    device.SelectMode(&chosen.modes.back());
}

StartupChoice RunStartup(CRenderDevice& device, const StartupRequest& request) {
    bool known = request.classicDialog || request.startupKind == 0 || request.startupKind == 1;
    // This comes before InitVideo, so a requested mode or an unknown kind does not start the video
    // here. The classic dialog counts as known whatever startupKind holds.
    if (request.hasMode || !known) return ChooseWithoutWindow(device, request);
#ifdef __EMSCRIPTEN__
    // A web page has no startup windows: the page's mode parameter, else kyrel.config, chooses.
    return ChooseWithoutWindow(device, request);
#else
    // A display that is named but cannot be opened counts as none: the viewer could not answer a window.
    if (!request.windowsAllowed || !InitVideo()) return ChooseWithoutWindow(device, request);

    StartupChoice choice;
    // The classic dialog wins over startupKind, which is 0 by default and would otherwise open the
    // first skinned window.
    if (request.classicDialog) {
        choice = RunClassicDialog(device, request);
    } else if (request.startupKind == 0) {
        CSkinStartup window(request.instance, ConfigElement(request, "SimpleStartup"), request.configFile);
        window.Create(kStartupClassName, request.title, 0, 0, 0);
        window.RunModal(false);
        choice.start = window.IsStartPressed();
        choice.fullScreen = window.IsResultFullScreen();
        // The mode is looked up only after a start, so quitting cannot end in the error for a
        // missing mode.
        if (choice.start) SelectMatchingMode(device, window.GetResultWidth(), window.GetResultDepth());
    } else {
        CImageStartup window(request.instance, ConfigElement(request, "SimpleStartup2"));
        window.Create(kStartupClassName, request.title, 0, 0, 110);
        window.RunModal(false);
        choice.start = window.IsStartPressed();
        // Only size and depth are read from this window, so full screen is assumed unless the
        // command line says otherwise below.
        choice.fullScreen = true;
        if (choice.start) SelectMatchingMode(device, window.GetResultWidth(), window.GetResultDepth());
    }
    // An explicit --window or --fullscreen wins over what the window says.
    if (request.fullScreen) choice.fullScreen = *request.fullScreen;
    return choice;
#endif
}
