// The skinned startup window on a real desktop: under xvfb-run, a click on a button and then Enter, with a
// picture of the window and one of the whole screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/configuration.h"
#include "app/skin_button.h"
#include "app/skin_startup.h"
#include "platform/events.h"
#include "platform/popup_surface.h"
#include "platform/sdl_window.h"
#include "resources/xml_document.h"
#include "support/skin_builder.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;

// Runs the skinned window's modal loop on a real display, with input fed in by turn number from
// OnIdle. Without a display the test starts its own executable again under xvfb-run, and this
// environment variable marks that child, so that it fails instead of starting yet another one.
// Where there is a display, the script clicks Res800, takes the pictures and presses Enter. Once
// RunModal returns, the results, the config file and the screen's pixels are checked.
constexpr const char* kChildMark = "KYREL_STARTUP_XVFB_CHILD";

// Runs the script's steps on the window's idle turns.
class ScriptedSkinStartup : public CSkinStartup {
public:
    using CSkinStartup::CSkinStartup;
    // May stay empty, in which case idle turns only sleep and the turn count stands still.
    std::function<void(ScriptedSkinStartup& window, int turn)> script;
    void OnIdle() override {
        // The pause gives the turn numbers a least duration: the 40 turns between the click and
        // the pictures take at least 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (script) script(*this, m_turn++);
    }

private:
    int m_turn = 0;
};

// The shell's "command -v" exits with 0 when it finds the program. The name goes into the line
// unquoted, so it has to be a plain word.
bool ProgramExists(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(SkinWindowOnDesktop, ClickOnAButtonThenEnter) {
    if (!DisplayAvailable()) {
        // Without a desktop this test runs itself again inside a virtual one.
        if (std::getenv(kChildMark)) GTEST_FAIL() << "xvfb-run gave no display";
        if (!ProgramExists("xvfb-run")) GTEST_SKIP() << "no display and no xvfb-run";
        // The link names the running executable, whatever the working folder or the way it was
        // started.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        // The assignment in front puts the mark into the child's environment, -a picks a free
        // display number, and the filter keeps the child to this one test.
        std::string command = std::string(kChildMark) + "=1 xvfb-run -a -s '-screen 0 1024x768x24' '" + self +
                              "' --gtest_filter=SkinWindowOnDesktop.ClickOnAButtonThenEnter";
        // A failing test makes the child exit with a value other than 0, which fails the parent
        // too.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    ASSERT_TRUE(InitVideo());
    const std::string folder = FreshTestFolder();
    SkinSpec skinLayout = ScaledSkinSpec(4);
    std::string xml = BuildSkin(folder, skinLayout);
    auto document = AdvXMLParser::Parse(xml.data(), xml.size());
    const std::string configFile = folder + "/kyrel.config";

    ScriptedSkinStartup window(nullptr, document->GetRoot().FindChild("SimpleStartup"), configFile);
    window.Create("KyrelStartup", "Kyrel - Desktop test", 0, 0, 0);
    // The pushed input and the screen picture need a real window, so an offscreen one ends the
    // test here.
    ASSERT_FALSE(window.GetSurface()->IsOffscreen());
    const SkinArea res800 = window.GetButton(CSkinStartup::kRes800).GetArea();
    const int x = (res800.left + res800.right) / 2, y = (res800.top + res800.bottom) / 2;
    int windowX = 0, windowY = 0;
    const bool canShoot = ProgramExists("import");
    bool rootShot = false;
    // The script captures locals by reference; RunModal returns before they go out of scope.
    window.script = [&](ScriptedSkinStartup& self, int turn) {
        CPopupSurface& surface = *self.GetSurface();
        // The press and release are queued on the surface and reach the window through its event
        // loop, not through a direct Send.
        if (turn == 20) {
            surface.PushMouseMove(x, y);
            surface.PushMouseButton(x, y, true);
            surface.PushMouseButton(x, y, false);
        } else if (turn == 60) {
            surface.SavePicture(folder + "/skin_window.png");
            // The position is noted in the same turn as the screen picture, so the two belong
            // together.
            surface.GetPosition(windowX, windowY);
            std::string command = "import -window root '" + folder + "/screen.png' 2>/dev/null";
            rootShot = canShoot && std::system(command.c_str()) == 0;
        } else if (turn == 70) {
            surface.PushKey(kVkReturn);
        } else if (turn > 2000) {
            // A guard against hanging: after 2000 turns, at least 10 seconds, the test fails and
            // closes the window itself.
            ADD_FAILURE() << "the window did not close";
            self.Send(kWmClose);
        }
    };
    window.RunModal(true);

    EXPECT_TRUE(window.IsClosed());
    EXPECT_TRUE(window.IsStartPressed());
    EXPECT_EQ(window.GetResultWidth(), 800);
    EXPECT_EQ(ReadVideoConfig(configFile.c_str()).resolution, 1);
    EXPECT_TRUE(fs::exists(folder + "/skin_window.png"));
    // Skipping comes only after the checks that need no screen picture, so those have run in any
    // case.
    if (!canShoot) GTEST_SKIP() << "ImageMagick's import is not installed: the on-screen checks did not run";
    ASSERT_TRUE(rootShot) << "import could not take a picture of the screen";
    // On the screen: the skin's background inside the window, the desktop where the corner was cut away.
    SkinImage screen = LoadSkinImage(folder + "/screen.png");
    // The lookup below does no bounds check, so the whole window has to lie within the picture.
    ASSERT_TRUE(windowX >= 0 && windowY >= 0 && windowX + skinLayout.width <= screen.width && windowY + skinLayout.height <= screen.height)
        << "window at " << windowX << ", " << windowY;
    auto at = [&](int px, int py) { return screen.pixels[static_cast<size_t>(windowY + py) * screen.width + windowX + px]; };
    // This is the background point 2, 32 of the unscaled skin, times 4.
    EXPECT_EQ(at(8, 128), kSkinBackColour);
    // The cursor is still over the button, yet the selected image is expected and not Hover.
    EXPECT_EQ(at(x, y), SkinImageColour(CSkinStartup::kRes800, "Enabled"));
    EXPECT_EQ(at(0, 0), 0x000000u);
}
}  // namespace
