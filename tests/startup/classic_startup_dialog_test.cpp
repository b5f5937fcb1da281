// The classic startup dialog: its mode list with and without the 4:3 filter, the extra modes added once per
// device, the preferred entries, and a run rendered offscreen with injected clicks.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/classic_startup_dialog.h"
#include "app/popup_window.h"
#include "platform/dialog_renderer.h"
#include "render/device.h"
#include "render/recording_device.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;

// Checks the mode and device choices first as plain functions on hand-made device descriptions,
// then through the whole dialog on a recording device with two drivers. In the dialog tests a
// callback receives the window and a frame number, acts on chosen frames and finally ends the
// dialog; DoModal returns only then, and the results are read from the dialog, the device or
// captured locals. The callback, the web page opener and the dialog surface are global settings,
// which the test fixture clears or restores after each test.
CVideoMode Mode(int width, int height, int bits) { return CVideoMode{width, height, bits, 0}; }

CDeviceInfo Device(const std::string& name, std::vector<CVideoMode> modes) {
    CDeviceInfo device;
    device.name = device.description = name;
    device.type = 1;
    device.modes = std::move(modes);
    return device;
}

// Chosen so that each rule has something to reject: 1280x800 and 1280x1024 are not 4:3, and
// 800x600 has a depth of 15 bits. With the filter three of the six remain, without it five.
const std::vector<CVideoMode> kModes = {Mode(640, 480, 16), Mode(640, 480, 32),  Mode(1280, 800, 32),
                                        Mode(1280, 1024, 32), Mode(800, 600, 15), Mode(1024, 768, 32)};

// Two drivers: the first with three devices, the second with one.
class TwoDriverDevice : public CRecordingDevice {
public:
    TwoDriverDevice() {
        // Driver 0 already exists in the base class and is only filled in here; the second one is
        // added with an index equal to its position.
        GetDriver(0)->name = "first";
        GetDriver(0)->devices = {Device("Hardware A", kModes), Device("REF", kModes), Device("Hardware B", kModes)};
        CDriverInfo second;
        second.name = "second";
        second.index = 1;
        second.devices = {Device("HAL", {Mode(800, 600, 16)})};
        AddDriver(second);
    }
};

std::vector<std::string> Texts(const CDeviceInfo& device, const std::vector<int>& listed) {
    std::vector<std::string> texts;
    // The list holds positions in device.modes, not modes, so it is valid only for the device it
    // was made from.
    for (int index : listed) texts.push_back(ModeText(device.modes[static_cast<size_t>(index)]));
    return texts;
}

TEST(ClassicStartupModes, TheFilterKeepsFourByThreeModesOfSixteenAndThirtyTwoBits) {
    CDeviceInfo device = Device("HAL", kModes);
    EXPECT_EQ(Texts(device, ListedModes(device, false)),
              (std::vector<std::string>{"640x480x16", "640x480x32", "1024x768x32"}));
    EXPECT_EQ(Texts(device, ListedModes(device, true)),
              (std::vector<std::string>{"640x480x16", "640x480x32", "1280x800x32", "1280x1024x32", "1024x768x32"}));
}

TEST(ClassicStartupModes, PreferredEntries) {
    CDeviceInfo device = Device("HAL", {Mode(640, 480, 32), Mode(800, 600, 32), Mode(640, 480, 32)});
    // 640x480x32 is preferred, and of two such entries the last one wins. The 16 bit mode further
    // down does not count, so that device falls back to entry 0.
    EXPECT_EQ(PreferredMode(device, ListedModes(device, false)), 2);
    CDeviceInfo without = Device("HAL", {Mode(800, 600, 32), Mode(640, 480, 16)});
    EXPECT_EQ(PreferredMode(without, ListedModes(without, false)), 0);

    CDriverInfo driver;
    driver.devices = {Device("REF", {}), Device("Hardware 1", {}), Device("Hardware 2", {}), Device("HAL", {})};
    // The later of the two "Hardware" devices wins, although HAL comes after it. With no such name
    // the first device is taken, even if it is REF.
    EXPECT_EQ(PreferredDevice(driver), 2);
    driver.devices = {Device("REF", {}), Device("HAL", {})};
    EXPECT_EQ(PreferredDevice(driver), 0);
}

class ClassicStartupDialogTest : public testing::Test {
protected:
    void SetUp() override {
        SetDialogSurface(DialogSurface::Offscreen);
        m_folder = FreshTestFolder();
    }
    void TearDown() override {
        // The opener and the driver capture locals of the test body by reference, so they must not
        // stay installed once that body has returned.
        SetWebPageOpener(nullptr);
        SetDialogTestDriver(nullptr);
        SetDialogSurface(DialogSurface::Automatic);
    }
    static void Change(CDialogWindow& window, int control, int selection) {
        window.SetSelection(control, selection);
        // Setting the selection is followed by the notification that the dialog reacts to, with
        // the control's number and the change code packed into one parameter. This is what makes
        // the dependent lists refill.
        window.Send(kWmCommand, MakeWParam(static_cast<unsigned>(control), kCbnSelChange), 0);
    }
    std::string m_folder;
};

TEST_F(ClassicStartupDialogTest, ListsFollowTheSelectionsAndTheExtraModesComeOnce) {
    TwoDriverDevice device;
    std::vector<std::string> firstList, afterChanges, secondDriverList;
    std::vector<std::string> devices;
    int deviceSelection = -1, modeSelection = -1;
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        // All the work happens on frame 0, before any other input, so the first readings show the
        // dialog's own preselection.
        if (frame != 0) return;
        devices = window.GetListItems(kControlDevice);
        deviceSelection = window.GetSelection(kControlDevice);
        firstList = window.GetListItems(kControlResolution);
        modeSelection = window.GetSelection(kControlResolution);
        // Going back and forth three times selects the same devices again and again. If the extra
        // modes were added on each selection, the final list and the mode counts below would grow.
        for (int round = 0; round < 3; ++round) {
            Change(window, kControlDevice, 0);
            Change(window, kControlDevice, 2);
            Change(window, kControlDriver, 1);
            secondDriverList = window.GetListItems(kControlResolution);
            Change(window, kControlDriver, 0);
        }
        afterChanges = window.GetListItems(kControlResolution);
        window.EndDialog(0);
    });
    CClassicStartupDialog dialog(device, false);
    EXPECT_FALSE(dialog.DoModal(nullptr, nullptr, kDialogClassicStartup, "Test"));

    EXPECT_EQ(devices, (std::vector<std::string>{"Hardware A", "REF", "Hardware B"}));
    // Position 2 is "Hardware B", the last of the hardware devices; it supplies the first mode
    // list.
    EXPECT_EQ(deviceSelection, 2);
    // Four modes are added to a device, but the filter shows only the two of 320x240. The other
    // two are 720x576, which is not 4:3.
    const std::vector<std::string> expected = {"640x480x16", "640x480x32", "1024x768x32", "320x240x32", "320x240x16"};
    EXPECT_EQ(firstList, expected);
    EXPECT_EQ(modeSelection, 1);
    EXPECT_EQ(afterChanges, expected);
    EXPECT_EQ(secondDriverList, (std::vector<std::string>{"800x600x16", "320x240x32", "320x240x16"}));
    // Every device that was listed got the four extra modes exactly once.
    EXPECT_EQ(device.GetDriver(0)->devices[0].modes.size(), kModes.size() + 4);
    // REF is listed but never selected, so it keeps its original modes.
    EXPECT_EQ(device.GetDriver(0)->devices[1].modes.size(), kModes.size());
    EXPECT_EQ(device.GetDriver(0)->devices[2].modes.size(), kModes.size() + 4);
    // One mode of its own plus the four extra ones.
    EXPECT_EQ(device.GetDriver(1)->devices[0].modes.size(), 5u);
    // Quit selects nothing.
    EXPECT_EQ(device.GetSelectedMode(), nullptr);
}

TEST_F(ClassicStartupDialogTest, WithoutTheFilterEveryShapeIsListed) {
    TwoDriverDevice device;
    std::vector<std::string> list;
    SetDialogTestDriver([&](CDialogWindow& window, int) {
        list = window.GetListItems(kControlResolution);
        window.EndDialog(0);
    });
    CClassicStartupDialog dialog(device, true);
    dialog.DoModal(nullptr, nullptr, kDialogClassicStartup, "Test");
    // Turning the filter off lifts only the shape rule: 800x600x15 is still missing because of its
    // depth. The extra modes come after the device's own.
    EXPECT_EQ(list, (std::vector<std::string>{"640x480x16", "640x480x32", "1280x800x32", "1280x1024x32", "1024x768x32",
                                              "320x240x32", "320x240x16", "720x576x16", "720x576x32"}));
}

TEST_F(ClassicStartupDialogTest, ClicksChooseTheOptionsAndStartSelectsOnTheDevice) {
    TwoDriverDevice device;
    const std::string shot = m_folder + "/classic_dialog.png";
    bool anisotropicChecked = false;
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        // The steps are spread over separate frames, and the result of the anisotropic click is
        // read three frames later. Start comes last because it ends the dialog.
        switch (frame) {
            case 1: window.ClickControl(kControlFullScreen); break;
            case 4: window.ClickControl(kControlNoVSync); break;
            case 7: window.ClickControl(kControlShowFrameRate); break;
            case 10: window.ClickControl(kControlAnisotropic); break;
            case 13:
                anisotropicChecked = window.IsChecked(kControlAnisotropic);
                // Entry 2 of the filtered list is 1024x768x32, which sits at position 5 in the
                // device's own modes. Start has to translate the one into the other.
                Change(window, kControlResolution, 2);
                break;
            case 15: window.SavePicture(shot); break;
            case 16: window.ClickControl(kIdOk); break;
            default: break;
        }
    });
    CClassicStartupDialog dialog(device, false);
    ASSERT_TRUE(dialog.DoModal(nullptr, nullptr, kDialogClassicStartup, "Kyrel - Test"));
    EXPECT_TRUE(dialog.IsFullScreen());
    EXPECT_TRUE(dialog.IsNoVSync());
    EXPECT_TRUE(dialog.IsShowFrameRate());
    EXPECT_FALSE(dialog.IsTextureCompression());
    EXPECT_TRUE(anisotropicChecked);
    EXPECT_TRUE(device.GetAnisotropic());
    EXPECT_EQ(device.GetSelectedDriver(), device.GetDriver(0));
    // No step touches the device list, so Start must pass on the preselected device 2.
    EXPECT_EQ(device.GetSelectedDevice(), &device.GetDriver(0)->devices[2]);
    ASSERT_NE(device.GetSelectedMode(), nullptr);
    EXPECT_EQ(ModeText(*device.GetSelectedMode()), "1024x768x32");
    EXPECT_TRUE(fs::exists(shot));
}
TEST_F(ClassicStartupDialogTest, TheWebAddressLightsUnderTheCursorAndOpensOnAClick) {
    TwoDriverDevice device;
    std::vector<std::string> opened;
    // Collects the address instead of opening a page, so the test can check that one click opens
    // it exactly once.
    SetWebPageOpener([&](const std::string& address) { opened.push_back(address); });
    std::vector<bool> enabled;
    // Declared before the callback, which captures it by reference to ask whether the address is
    // lit.
    CClassicStartupDialog dialog(device, false);
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        switch (frame) {
            case 0: enabled.push_back(dialog.IsWebAddressLit()); break;
            // This point lies on the address, while the one on frame 4 lies above it. The state is
            // read two frames after each move, giving unlit, lit, unlit.
            case 1: window.InjectMouse(180, 277, false); break;
            case 3: enabled.push_back(dialog.IsWebAddressLit()); break;
            case 4: window.InjectMouse(180, 150, false); break;
            case 6:
                enabled.push_back(dialog.IsWebAddressLit());
                window.ClickControl(kControlWebAddress);
                break;
            case 12: window.EndDialog(0); break;
            default: break;
        }
    });
    dialog.DoModal(nullptr, nullptr, kDialogClassicStartup, "Test");
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(opened, (std::vector<std::string>{kKyrelWebAddress}));
}
}  // namespace
