// The bundled show's own skin: every image is there and of the right size, and the window answers Enter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/configuration.h"
#include "app/skin_startup.h"
#include "platform/events.h"
#include "platform/popup_surface.h"
#include "resources/file.h"
#include "resources/xml_document.h"
#include "test_folder.h"

namespace {
// Loads the bundled show's configuration, builds its skinned startup window offscreen, paints it,
// reads the pixels back and presses Enter. The search path and the offscreen switch are global:
// they are set before the window is created and put back after the inner scope has destroyed it.
TEST(BundledSkin, LoadsAndStarts) {
    const std::string demo = KYREL_DEMO_DIR;
    std::ifstream in(demo + "/DefaultConfig.xml");
    ASSERT_TRUE(in) << "the bundled show is built into " << demo;
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    auto document = AdvXMLParser::Parse(xml.data(), xml.size());
    // An ASSERT, because the rest makes sense only if the configuration parsed as expected.
    ASSERT_EQ(document->GetRoot().FindChild("Startup").FindAttribute("ID").GetValue(), "0");

    const std::string folder = FreshTestFolder();
    ResetFileSystem();
    AddSearchPath(demo);
    SetPopupOffscreen(true);
    {
        CSkinStartup window(nullptr, document->GetRoot().FindChild("SimpleStartup"), folder + "/kyrel.config");
        window.Create("KyrelStartup", "Bundled show", 0, 0, 0);
        EXPECT_EQ(window.GetButtonCount(), 9);
        window.Send(kWmPaint);
        EXPECT_TRUE(window.GetSurface()->SavePicture(folder + "/bundled_skin.png"));
        // The cut-away corners and the background colour around the buttons.
        std::vector<uint32_t> shown = window.GetSurface()->ReadPicture();
        // The top byte of a pixel is its alpha: 0 in the top left corner, 0xFF ten pixels in on
        // the middle row.
        EXPECT_EQ(shown[0] >> 24, 0u);
        EXPECT_EQ(shown[static_cast<size_t>(window.GetBackgroundHeight() / 2) * window.GetBackgroundWidth() + 10] >> 24,
                  0xFFu);
        window.Send(kWmKeyDown, kVkReturn, 0);
        EXPECT_TRUE(window.IsStartPressed());
        EXPECT_EQ(window.GetResultWidth(), 640);
    }
    SetPopupOffscreen(false);
    ResetFileSystem();
}
}  // namespace
