// Text from the module's font on the OpenGL device: white glyph pixels where the text was printed, nothing elsewhere.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d8_device.h"
#include "render/bitmap_font.h"

namespace {

TEST(FontPixelsTest, PrintedTextLightsPixelsOnlyWhereItIs) {
    CD3D8Device device;
    ASSERT_GT(device.GetDriverCount(), 0);
    CDriverInfo* driver = device.GetDriver(0);
    device.SelectDriver(driver);
    ASSERT_FALSE(driver->devices.empty());
    device.SelectDevice(&driver->devices[0]);
    ASSERT_TRUE(device.Open(nullptr, false, 96, 48, 32));
    device.SetClearTarget(true);
    device.SetClearColor(0, 0, 0, 0);
    device.Clear(0);

    CBitmapFont* font = device.GetFont("font1.png");
    ASSERT_NE(font, nullptr);
    device.BeginScene();
    font->Print(nullptr, 20, 10, "%s", "HH");
    device.EndScene();

    int pitch = 0;
    auto* pixels = static_cast<const uint8_t*>(device.LockBackBuffer(&pitch));
    ASSERT_NE(pixels, nullptr);
    int lit = 0, stray = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            const uint8_t* p = pixels + y * pitch + x * 4;  // B, G, R, X
            bool bright = p[0] > 128 && p[1] > 128 && p[2] > 128;
            bool dark = p[0] < 8 && p[1] < 8 && p[2] < 8;
            bool inside = x >= 20 && x < 20 + 2 * 16 && y >= 10 && y < 10 + font->GetHeight();
            if (inside && bright) ++lit;
            if (!inside && !dark) ++stray;
            // Text is white: a glyph's edge may be grey, never coloured.
            EXPECT_LE(std::abs(int(p[0]) - int(p[2])), 2) << x << "," << y;
        }
    }
    device.UnlockBackBuffer();
    EXPECT_GT(lit, 20);
    EXPECT_EQ(stray, 0);
}

}  // namespace
