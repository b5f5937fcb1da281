// Procedural textures made by name through a texture, found through the device and driven by UpdateDynamic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/user_exception.h"
#include "engine/dyna_texture_factory.h"
#include "render/recording_device.h"
#include "render/texture.h"

namespace {

// Follows one effect through its life: a texture makes it by name, the device finds the texture
// under that name, UpdateDynamic writes texels, and releasing the texture ends the lookup. A
// second texture then asks for an unknown effect and must get an error listing the known ones. The
// recording device stands in for a screen.
TEST(DynamicTextureTest, EffectsAreMadeByNameAndDriveTheirTexture) {
    CDynaTextureFactory::RegisterTable();
    CRecordingDevice device;
    ASSERT_TRUE(device.Open(nullptr, false, 640, 480, 32));
    CTexture* texture = device.CreateTexture();
    texture->SetAlphaMap("plasma-alpha", 255);  // a key of its own
    // All bytes are zero, alpha included, so a nonzero texel must come from the effect.
    std::vector<uint8_t> black(64 * 64 * 4, 0);
    ASSERT_TRUE(texture->Upload(black.data(), 64, 64, true, false));
    texture->CreateDynamic("plasma1", "Plasma");
    ASSERT_NE(texture->GetDynamicEffect(), nullptr);
    EXPECT_EQ(device.FindDynamicTexture("plasma1"), texture);

    texture->UpdateDynamic(1.0f);
    auto* pixels = static_cast<const uint32_t*>(texture->LockPixels(nullptr));
    int changed = 0;
    // A zero texel written by the effect looks untouched, so the test asks only for more than 2048
    // of the 4096.
    for (int i = 0; i < 64 * 64; ++i) changed += pixels[i] != 0;
    texture->UnlockPixels();
    EXPECT_GT(changed, 64 * 64 / 2);

    // Layers forward their settings by name.
    EXPECT_TRUE(texture->GetDynamicEffect()->SetParam("UpdateInterval", "0.5", 0.0f));
    device.ReleaseTexture(texture);
    EXPECT_EQ(device.FindDynamicTexture("plasma1"), nullptr);

    CTexture* other = device.CreateTexture();
    try {
        other->CreateDynamic("x", "Smoke");
        // Unlike FAIL, this does not return, so the texture is still released below.
        ADD_FAILURE() << "no error";
    } catch (const CUserException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not find DynaTexture [Smoke].\r\n Available are : \r\n - Fire\r\n - Plasma\r\n - Water\r\n");
    }
    device.ReleaseTexture(other);
}

}  // namespace
