// Opening the OpenGL module: enumeration, the depth search by colour depth, and the log of opening.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/d3d8_device.h"
#include "platform/gles_device.h"

namespace {

// Constructs rendering devices, opens them at small sizes and checks what they report and log. A
// device is constructed first, then given a driver and one of that driver's devices, and only then
// opened. The log sink is shared state: a test points it at a local vector of strings, and must
// detach it before that vector goes away. A constructor that throws means the module cannot run
// here, so the tests skip instead of failing.
std::vector<std::string> OpenAndLog(int bits, int deviceIndex) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the sink argument instead.
    SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); }, &lines);
    {
        CD3D8Device device;
        device.SelectDriver(device.GetDriver(0));
        device.SelectDevice(&device.GetDriver(0)->devices[static_cast<size_t>(deviceIndex)]);
        device.Open(nullptr, false, 64, 64, bits);
        // Opening again replaces the first opening.
        device.Open(nullptr, false, 32, 16, bits);
        // Height over width of the second opening: 16 / 32 = 0.5. The first, 64x64, would give 1.
        EXPECT_FLOAT_EQ(device.GetAspect(), 0.5f);
        int pitch = 0;
        device.LockBackBuffer(&pitch);
        // Bytes per row: 128 at 32 bits, 64 at 16.
        EXPECT_EQ(pitch, 32 * bits / 8);
        EXPECT_EQ(device.GetOpenedBits(), bits);
    }
    // Detached only after the inner scope has destroyed the device, so the lines logged on release
    // are captured too.
    SetLogSink(nullptr, nullptr);
    return lines;
}

// Matches whole lines, not parts of them.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

TEST(GLOpen, EnumeratesHalAndRefWithBothDepths) {
    // Declared outside the try block so that the device outlives it.
    std::unique_ptr<CD3D8Device> device;
    try {
        device = std::make_unique<CD3D8Device>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << error.what();
    }
    EXPECT_STREQ(device->GetDescription(), "OpenGL Module for KyrelNG Library");
    ASSERT_EQ(device->GetDriverCount(), 1);
    const CDriverInfo* driver = device->GetDriver(0);
    ASSERT_EQ(driver->devices.size(), 2u);
    EXPECT_EQ(driver->devices[0].name, "HAL");
    EXPECT_EQ(driver->devices[1].type, 2);
    int found = 0;
    for (const CVideoMode& mode : driver->devices[0].modes)
        found += mode.width == 640 && mode.height == 480 && (mode.bits == 16 || mode.bits == 32);
    // One 640x480 mode per depth; a duplicate would fail as well as a missing one.
    EXPECT_EQ(found, 2);
}

TEST(GLOpen, DepthSearchAndLogLines) {
    try {
        // OpenAndLog catches nothing, so a throwaway device finds out first whether to skip.
        CD3D8Device probe;
    } catch (const std::exception& error) {
        GTEST_SKIP() << error.what();
    }
    std::vector<std::string> deep = OpenAndLog(32, 0);
    EXPECT_TRUE(Has(deep, "Querying for 32x16x32x32z...")) << deep.front();
    EXPECT_TRUE(Has(deep, "Using 32x16x32x32z"));
    EXPECT_TRUE(Has(deep, "Enabled VSync."));
    EXPECT_TRUE(Has(deep, "Using Hardware acceleration."));
    EXPECT_TRUE(Has(deep, "Using Stencil Buffer."));
    EXPECT_TRUE(Has(deep, "Vertex primitive size : 44 Bytes."));
    EXPECT_TRUE(Has(deep, "OpenGL Release done successfully"));
    // 16 bits never takes the 24-bit depth format; the 32-bit one comes first.
    std::vector<std::string> shallow = OpenAndLog(16, 0);
    EXPECT_TRUE(Has(shallow, "Using 32x16x16x32z"));
}

// Each module says at open which API drew the show.
TEST(GLOpen, EachModuleLogsItsContext) {
    for (bool es : {false, true}) {
        std::unique_ptr<CGLDevice> device;
        try {
            device = es ? std::unique_ptr<CGLDevice>(new CGLESDevice()) : std::unique_ptr<CGLDevice>(new CD3D8Device());
        } catch (const std::exception& error) {
            GTEST_SKIP() << error.what();
        }
        EXPECT_STREQ(device->GetDescription(),
                     es ? "OpenGL ES Module for KyrelNG Library" : "OpenGL Module for KyrelNG Library");
        std::vector<std::string> lines;
        SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); }, &lines);
        device->SelectDriver(device->GetDriver(0));
        device->SelectDevice(&device->GetDriver(0)->devices[0]);
        device->Open(nullptr, false, 16, 16, 32);
        // The vector dies before the device at the end of each round, so the sink must go first.
        SetLogSink(nullptr, nullptr);
        std::string context;
        // Searching backwards from position 0 makes this a prefix test. The last match wins; with
        // none, context stays empty and the next check fails.
        for (const std::string& line : lines)
            if (line.rfind("OpenGL : ", 0) == 0) context = line;
        EXPECT_EQ(context.rfind(es ? "OpenGL : OpenGL ES 3" : "OpenGL : ", 0), 0u) << context;
        EXPECT_NE(context.find(" ("), std::string::npos) << "the renderer string follows: " << context;
    }
}

}  // namespace
