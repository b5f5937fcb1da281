// The matching rule of the skinned windows, the choice made without a window, and the errors of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/startup_choice.h"
#include "render/device.h"
#include "render/recording_device.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;

// Checks how startup settles on a device and a mode, with recording devices in place of real
// hardware. The tests of SelectMatchingMode and SelectRequestedMode fill the first driver with
// their own list and compare the selected pointers with entries of that list. The RunStartup tests
// begin with a config file and a request and look at the choice and the mode that result. ErrorOf
// turns a thrown error into text, so failures are compared by their full message.
CVideoMode Mode(int width, int height, int bits) { return CVideoMode{width, height, bits, 0}; }

// The name serves as the description too, so a test has just one text that can decide the match.
CDeviceInfo Device(const std::string& name, std::vector<CVideoMode> modes) {
    CDeviceInfo device;
    device.name = device.description = name;
    device.type = 1;
    device.modes = std::move(modes);
    return device;
}

// A device whose first driver holds exactly the given devices.
class TestDevice : public CRecordingDevice {
public:
    // The list is moved into the driver that the base class has already set up. Selections are
    // pointers into it, which is why the tests can compare addresses.
    explicit TestDevice(std::vector<CDeviceInfo> devices) { GetDriver(0)->devices = std::move(devices); }
};

// An empty answer means that nothing was thrown. Only errors derived from std::exception are
// turned into text; another kind would leave this function and fail the test.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Both messages are compared whole, so their spelling has to equal the thrown text letter by
// letter.
constexpr const char* kNoHardware = "Cannot find any 3D Hardware accelerator.";
constexpr const char* kNoMode = "Cound not find any matching VideoMode... Try a lower Resolution/Depth.";

TEST(SelectMatchingMode, ChoosesTheDeviceByName) {
    // Each device gets the same fitting mode, so the name alone decides the outcome.
    const std::vector<CVideoMode> modes = {Mode(640, 480, 16)};
    // An exact "HAL" and a name with T&L rank alike, and the earlier one in the list wins. A name
    // with "Direct3D HAL" counts only when neither is there: in {"HAL2", "Direct3D HAL"} the first
    // is passed over and index 1 is chosen.
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        int chosen;  // -1: the error
    } cases[] = {
        {"HAL", {"REF", "HAL"}, 1},
        {"T&L before a later HAL", {"REF", "Direct3D T&L HAL", "HAL"}, 1},
        {"HAL before a later T&L", {"HAL", "T&L"}, 0},
        {"only exactly HAL counts", {"HAL2", "Direct3D HAL"}, 1},
        {"Direct3D HAL as the last resort", {"REF", "Direct3D HAL (x)"}, 1},
        {"software only", {"REF"}, -1},
        {"no devices", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDeviceInfo> devices;
        for (const std::string& name : c.devices) devices.push_back(Device(name, modes));
        TestDevice device(devices);
        std::string error = ErrorOf([&] { SelectMatchingMode(device, 640, 16); });
        if (c.chosen < 0) {
            EXPECT_EQ(error, kNoHardware);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(device.GetSelectedDriver(), device.GetDriver(0));
        // Comparing addresses shows that this very entry was selected, not one with equal
        // contents.
        EXPECT_EQ(device.GetSelectedDevice(), &device.GetDriver(0)->devices[static_cast<size_t>(c.chosen)]);
    }
}

TEST(SelectMatchingMode, ChoosesTheFirstFourByThreeModeOfTheSizeAndDepth) {
    TestDevice device({Device("HAL", {Mode(1024, 768, 16), Mode(800, 600, 32), Mode(1024, 768, 32),
                                      Mode(1024, 768, 32), Mode(640, 480, 15)})});
    CDeviceInfo& hal = device.GetDriver(0)->devices[0];
    // Index 0 has the size but 16 bits, and indices 2 and 3 are equal, so the first of these two
    // is taken.
    SelectMatchingMode(device, 1024, 32);
    EXPECT_EQ(device.GetSelectedMode(), &hal.modes[2]);
    SelectMatchingMode(device, 800, 32);
    EXPECT_EQ(device.GetSelectedMode(), &hal.modes[1]);
    // The list has 800 x 600 at 32 bits only; a different depth is not accepted in its place.
    EXPECT_EQ(ErrorOf([&] { SelectMatchingMode(device, 800, 16); }), kNoMode);
    EXPECT_EQ(ErrorOf([&] { SelectMatchingMode(device, 640, 16); }), kNoMode);  // only a 15-bit 640
}

TEST(SelectMatchingMode, OnlyTheExpectedHeightMatches) {
    // A 1024 x 600 mode has the right width but not the 4:3 height.
    TestDevice device({Device("HAL", {Mode(1024, 600, 32)})});
    // The height expected for 1024 is 1024 * 3 / 4 = 768, so 600 is turned down although width and
    // depth agree.
    EXPECT_EQ(ErrorOf([&] { SelectMatchingMode(device, 1024, 32); }), kNoMode);
}

TEST(SelectRequestedMode, TakesAListedModeOrAddsTheSizeOnce) {
    TestDevice device({Device("HAL", {Mode(640, 480, 32), Mode(1280, 720, 32)})});
    // This refers to the device, not to a mode, so it stays valid when the mode list grows below.
    CDeviceInfo& hal = device.GetDriver(0)->devices[0];
    // A listed mode is taken whatever its proportions, here 16:9, which the matching rule above
    // would not accept.
    SelectRequestedMode(device, 1280, 720, 32);
    EXPECT_EQ(device.GetSelectedMode(), &hal.modes[1]);
    // The size is not listed, so it is appended as index 2. Its address is taken only afterwards,
    // since growing a vector may move its elements.
    SelectRequestedMode(device, 320, 200, 16);
    ASSERT_EQ(hal.modes.size(), 3u);
    EXPECT_EQ(device.GetSelectedMode(), &hal.modes[2]);
    // The second request finds the mode added by the first, so the list stays at 3.
    SelectRequestedMode(device, 320, 200, 16);
    EXPECT_EQ(hal.modes.size(), 3u);
}

class ChoiceWithoutWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder();
        m_request.configFile = m_folder + "/kyrel.config";
        // With windows off, RunStartup decides from the config file and the request alone.
        m_request.windowsAllowed = false;
    }
    void WriteConfig(const std::string& text) { std::ofstream(m_request.configFile) << text; }

    std::string m_folder;
    StartupRequest m_request;
};

TEST_F(ChoiceWithoutWindowTest, DefaultsWithoutKyrelConfig) {
    CRecordingDevice device;
    StartupChoice choice = RunStartup(device, m_request);
    EXPECT_TRUE(choice.start);
    EXPECT_TRUE(choice.fullScreen);
    // Stops here if no mode was selected, since the next lines go through the pointer.
    ASSERT_NE(device.GetSelectedMode(), nullptr);
    EXPECT_EQ(device.GetSelectedMode()->width, 640);
    EXPECT_EQ(device.GetSelectedMode()->bits, 16);
    EXPECT_FALSE(choice.noVSync.has_value());
    // Nothing is written when no window was shown.
    EXPECT_FALSE(fs::exists(m_request.configFile));
}

TEST_F(ChoiceWithoutWindowTest, KyrelConfigThenTheCommandLine) {
    // Resolution 1 stands for 800 and PixelDepth 1 for 32 bits, both different from the defaults
    // of 640 and 16.
    WriteConfig(R"(<Kyrel><VideoConfig Resolution="1" PixelDepth="1" FullScreen="0"/></Kyrel>)");
    {
        CRecordingDevice device;
        StartupChoice choice = RunStartup(device, m_request);
        EXPECT_FALSE(choice.fullScreen);
        EXPECT_EQ(device.GetSelectedMode()->width, 800);
        EXPECT_EQ(device.GetSelectedMode()->bits, 32);
    }
    // The file stays as it is while the request now sets full screen and a mode. Each of these
    // differs from the file's value, so the second run shows that the request wins.
    m_request.fullScreen = true;
    m_request.hasMode = true;
    m_request.modeWidth = 1024;
    m_request.modeHeight = 768;
    m_request.modeBits = 16;
    {
        // A new device carries no selection over from the first run.
        CRecordingDevice device;
        StartupChoice choice = RunStartup(device, m_request);
        EXPECT_TRUE(choice.fullScreen);
        EXPECT_EQ(device.GetSelectedMode()->width, 1024);
        EXPECT_EQ(device.GetSelectedMode()->height, 768);
        EXPECT_EQ(device.GetSelectedMode()->bits, 16);
    }
}

TEST_F(ChoiceWithoutWindowTest, ModeSkipsTheWindowEvenWithADisplay) {
    // With windows allowed, --mode alone decides: no skin is read (there is none here to read).
    m_request.windowsAllowed = true;
    m_request.hasMode = true;
    m_request.modeWidth = 320;
    m_request.modeHeight = 240;
    m_request.modeBits = 32;
    // Without a config file the default is full screen, so the false result below can only come
    // from this line.
    m_request.fullScreen = false;
    CRecordingDevice device;
    StartupChoice choice = RunStartup(device, m_request);
    EXPECT_TRUE(choice.start);
    EXPECT_FALSE(choice.fullScreen);
    EXPECT_EQ(device.GetSelectedMode()->width, 320);
}

TEST_F(ChoiceWithoutWindowTest, TheRememberedChoiceMustExistOnTheDevice) {
    WriteConfig(R"(<Kyrel><VideoConfig Resolution="2" PixelDepth="1" FullScreen="1"/></Kyrel>)");
    // The remembered choice is 1024 at 32 bits, while the device lists only 640. The result is the
    // error, not a quiet fall back to the mode that exists.
    TestDevice device({Device("HAL", {Mode(640, 480, 32)})});
    EXPECT_EQ(ErrorOf([&] { RunStartup(device, m_request); }), kNoMode);
}

TEST_F(ChoiceWithoutWindowTest, AnUnknownStartupKindShowsNoWindow) {
    m_request.windowsAllowed = true;
    // Windows are allowed here, so it is this kind that keeps one from being shown; the defaults
    // then decide, hence the width of 640.
    m_request.startupKind = 2;
    CRecordingDevice device;
    StartupChoice choice = RunStartup(device, m_request);
    EXPECT_TRUE(choice.start);
    EXPECT_EQ(device.GetSelectedMode()->width, 640);
}
}  // namespace
