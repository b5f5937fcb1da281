// Procedural textures on the OpenGL device: the palette's texels reach the screen in both colour depths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d8_device.h"
#include "render/plasma.h"
#include "render/texture.h"

namespace {

// Runs a plasma effect into a texture, draws that texture on a quad and reads one pixel back from
// the back buffer. Each depth gets a device of its own, opened before the texture is made. The
// effect finishes before the scene begins, so the drawn colour must come from the texture's stored
// texels.
TEST(GLDynamicTextureTest, PaletteColoursReachTheScreenInBothDepths) {
    for (int bits : {32, 16}) {
        CD3D8Device device;
        CDriverInfo* driver = device.GetDriver(0);
        device.SelectDriver(driver);
        device.SelectDevice(&driver->devices[0]);
        ASSERT_TRUE(device.Open(nullptr, false, 16, 16, bits));
        device.SetClearTarget(true);
        device.SetClearColor(0, 0, 0, 0);
        device.Clear(0);

        CTexture* texture = device.CreateTexture();
        std::vector<uint8_t> black(16 * 16 * 3, 0);
        ASSERT_TRUE(texture->Upload(black.data(), 16, 16, false, true));
        {
            CPlasma plasma(texture);
            // Both stops are the same opaque orange (alpha, red, green, blue), so every palette
            // entry is equal and the plasma pattern cannot affect the result.
            plasma.SetParam("Palette", "0=255,255,128,0;255=255,255,128,0", 0.0f);
            plasma.Update(1.0f);
        }

        device.BeginScene();
        device.SetOrtho(1, 1, 1, -1);
        device.SetTexture(0, texture);
        // Taking the texture argument alone keeps the white vertex colour out of the result.
        device.SetColorOp(0, kColorOpSelectArg1);
        device.SetColorArg1(0, kColorArgTexture);
        device.EnableZBuffer(false);
        RenderVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 0, 0, 0, 0xFFFFFFFF, 0, 1, 0, 1},
                                {-0.5f, 0.5f, 0.5f, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0},
                                {0.5f, -0.5f, 0.5f, 0, 0, 0, 0xFFFFFFFF, 1, 1, 1, 1},
                                {0.5f, 0.5f, 0.5f, 0, 0, 0, 0xFFFFFFFF, 1, 0, 1, 0}};
        device.Draw(kTriangleStrip, quad, 4);
        device.EndScene();

        int pitch = 0;
        auto* pixels = static_cast<const uint8_t*>(device.LockBackBuffer(&pitch));
        ASSERT_NE(pixels, nullptr);
        int red = 0, green = 0, blue = 0;
        // Pixel (8, 8) of the 16 x 16 buffer; rows are pitch bytes apart, which need not equal
        // width times pixel size.
        const uint8_t* p = pixels + 8 * pitch + 8 * (bits / 8);
        if (bits == 32) {
            blue = p[0], green = p[1], red = p[2];
        } else {
            // The 5-6-5 fields are shifted back up without filling the low bits: red 255 is stored
            // as 31 and reads 248, green 128 is stored as 32 and reads 128. The tolerance of 8
            // covers that loss.
            uint16_t texel = uint16_t(p[0] | p[1] << 8);
            red = (texel >> 11) << 3, green = ((texel >> 5) & 0x3F) << 2, blue = (texel & 0x1F) << 3;
        }
        device.UnlockBackBuffer();
        EXPECT_NEAR(red, 255, 8) << bits;
        EXPECT_NEAR(green, 128, 8) << bits;
        EXPECT_NEAR(blue, 0, 8) << bits;
        device.ReleaseTexture(texture);
    }
}

}  // namespace
