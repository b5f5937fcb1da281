// The skinned startup window driven through its messages on an offscreen surface: preselection, the radio
// and toggle rules, the hit test, keys, dragging, kyrel.config and the skin's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/configuration.h"
#include "app/skin_startup.h"
#include "base/error.h"
#include "platform/events.h"
#include "platform/popup_surface.h"
#include "resources/xml_document.h"
#include "support/skin_builder.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;
using Button = CSkinStartup::ButtonIndex;

// Drives a CSkinStartup through window messages while popups are offscreen. SetUp gives a test an
// empty folder, the path of a config file in it and a default skin spec; a test may change these
// before Open, which builds the skin, parses its XML and creates the window. Clicks and keys go in
// through Send, and the effects are read back from the button states, the result getters, the
// surface and the config file. The parsed document sits in a member so that the node handed to the
// window outlives Open.
class SkinStartupTest : public testing::Test {
protected:
    void SetUp() override {
        SetPopupOffscreen(true);
        m_folder = FreshTestFolder();
        // Only the path is set here; no file exists until WriteConfig or the window writes one, so
        // a test starts from the defaults.
        m_configFile = m_folder + "/kyrel.config";
        m_spec = DefaultSkinSpec();
    }
    void TearDown() override {
        // A test's opener may capture that test's locals by reference, so it is dropped before the
        // next test runs.
        SetWebPageOpener(nullptr);
        SetPopupOffscreen(false);
    }

    // Builds the skin, then the window from it.
    std::unique_ptr<CSkinStartup> Open() {
        // The spec is read at this point, so changes to m_spec or m_configFile have to come before
        // Open.
        std::string xml = BuildSkin(m_folder, m_spec);
        m_document = AdvXMLParser::Parse(xml.data(), xml.size());
        auto window = std::make_unique<CSkinStartup>(nullptr, m_document->GetRoot().FindChild("SimpleStartup"), m_configFile);
        window->Create("KyrelStartup", "Test", 0, 0, 0);
        return window;
    }

    // The folder is created first because an ofstream does not create missing folders. The
    // temporary stream closes at the end of the statement, so the text is in the file before a
    // window reads it.
    void WriteConfig(const std::string& text) {
        fs::create_directories(m_folder);
        std::ofstream(m_configFile) << text;
    }

    // A press and a release in the middle of a button.
    static void Click(CSkinStartup& window, int x, int y) {
        window.Send(kWmLButtonDown, 0, MakeLParam(x, y));
        window.Send(kWmLButtonUp, 0, MakeLParam(x, y));
    }
    static void ClickButton(CSkinStartup& window, int index) {
        // The midpoint keeps clear of the outermost pixels, which do not count as a hit, as long
        // as the edges lie at least two apart.
        const SkinArea& area = window.GetButton(index).GetArea();
        Click(window, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
    }
    // Gives one digit for each button in index order, 1 for selected: "100101000" means Res640,
    // Depth16 and FullScreen. A single comparison so also catches a button that changed when it
    // should not.
    static std::string Selection(const CSkinStartup& window) {
        std::string text;
        for (int index = 0; index < window.GetButtonCount(); ++index) text += window.GetButton(index).IsSelected() ? '1' : '0';
        return text;
    }

    std::string m_folder;
    std::string m_configFile;
    SkinSpec m_spec;
    std::unique_ptr<AdvXMLParser::Document> m_document;
};

TEST_F(SkinStartupTest, ButtonsTakeTheAreasOfTheirKeyColours) {
    auto window = Open();
    // This stops the test on a wrong count, before the loop asks for buttons by index.
    ASSERT_EQ(window->GetButtonCount(), 9);
    EXPECT_EQ(window->GetBackgroundWidth(), m_spec.width);
    for (int index = 0; index < 9; ++index) {
        // The spec lists its buttons in the order of ButtonIndex, so one index serves both sides.
        const SkinButtonSpec& skinLayout = m_spec.buttons[static_cast<size_t>(index)];
        const CSkinButton& button = window->GetButton(index);
        EXPECT_EQ(button.GetName(), skinLayout.element);
        EXPECT_EQ(button.GetArea().left, skinLayout.left) << skinLayout.element;
        EXPECT_EQ(button.GetArea().top, skinLayout.top) << skinLayout.element;
        EXPECT_EQ(button.GetWidth(), skinLayout.width) << skinLayout.element;
        EXPECT_EQ(button.GetHeight(), skinLayout.height) << skinLayout.element;
    }
}

TEST_F(SkinStartupTest, PreselectionComesFromKyrelConfig) {
    // A missing, empty or malformed file gives the defaults: 640, 16 bits, full screen. A readable
    // VideoConfig without attributes differs from them, with full screen off. Resolution 7 and
    // PixelDepth -1 fall back to the first button of their group, and FullScreen 5 counts as on
    // while "x" counts as off.
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* selection;  // Res640 Res800 Res1024 Depth16 Depth32 FullScreen Start Quit KyrelWS
    } cases[] = {
        {"no file", nullptr, "100101000"},
        {"1024, 32 bits, windowed", R"(<Kyrel><VideoConfig Resolution="2" PixelDepth="1" FullScreen="0"/></Kyrel>)", "001010000"},
        {"800, full screen", R"(<Kyrel><VideoConfig Resolution="1" PixelDepth="0" FullScreen="5"/></Kyrel>)", "010101000"},
        {"odd values", R"(<Kyrel><VideoConfig Resolution="7" PixelDepth="-1" FullScreen="x"/></Kyrel>)", "100100000"},
        {"attributes missing", R"(<Kyrel><VideoConfig/></Kyrel>)", "100100000"},
        {"malformed", R"(<Kyrel><VideoConfig Resolution="2")", "100101000"},
        {"empty", "", "100101000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's file, without which a case with null text would read old
        // settings.
        fs::remove(m_configFile);
        if (c.text) WriteConfig(c.text);
        // The temporary window lives until the end of the full expression, so Selection still
        // reads a live object.
        EXPECT_EQ(Selection(*Open()), c.selection);
    }
}

TEST_F(SkinStartupTest, ResolutionAndDepthAreRadioGroupsAndFullScreenIsAToggle) {
    auto window = Open();
    ASSERT_EQ(Selection(*window), "100101000");
    // Selecting Res800 clears Res640 and leaves the depth group and FullScreen alone: "100101000"
    // becomes "010101000".
    ClickButton(*window, Button::kRes800);
    EXPECT_EQ(Selection(*window), "010101000");
    ClickButton(*window, Button::kRes800);  // a selected radio button stays
    EXPECT_EQ(Selection(*window), "010101000");
    ClickButton(*window, Button::kRes1024);
    // The two groups are independent, so both clicks show in the result: the third digit from
    // Res1024 and the fifth from Depth32.
    ClickButton(*window, Button::kDepth32);
    EXPECT_EQ(Selection(*window), "001011000");
    ClickButton(*window, Button::kDepth32);
    EXPECT_EQ(Selection(*window), "001011000");
    // Unlike the radio buttons, a second click on this one clears it, so the sixth digit goes to 0
    // and then back to 1.
    ClickButton(*window, Button::kFullScreen);
    EXPECT_EQ(Selection(*window), "001010000");
    ClickButton(*window, Button::kFullScreen);
    EXPECT_EQ(Selection(*window), "001011000");
    EXPECT_FALSE(window->IsClosed());
}

TEST_F(SkinStartupTest, TheOutermostPixelsOfAButtonDoNotCount) {
    auto window = Open();
    const SkinArea area = window->GetButton(Button::kRes800).GetArea();
    int midX = (area.left + area.right) / 2, midY = (area.top + area.bottom) / 2;
    // The expected hit is a button index, or -1 where no button is hit. The edge values of the
    // area themselves miss, and one pixel further in hits.
    struct Case {
        const char* name;
        int x, y;
        int hit;
    } cases[] = {
        {"centre", midX, midY, Button::kRes800},
        {"top row", midX, area.top, -1},
        {"bottom row", midX, area.bottom, -1},
        {"left column", area.left, midY, -1},
        {"right column", area.right, midY, -1},
        {"just inside the top left", area.left + 1, area.top + 1, Button::kRes800},
        {"just inside the bottom right", area.right - 1, area.bottom - 1, Button::kRes800},
        {"background", 2, 32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window->HitButton(c.x, c.y), c.hit);
    }
    // The same border is tried with a real press and release, which shows that clicks obey the
    // rule HitButton reports.
    Click(*window, midX, area.top);
    EXPECT_FALSE(window->GetButton(Button::kRes800).IsSelected());
    Click(*window, area.left + 1, area.top + 1);
    EXPECT_TRUE(window->GetButton(Button::kRes800).IsSelected());
}

TEST_F(SkinStartupTest, StartClosesTheWindowAndRemembersTheChoice) {
    auto window = Open();
    // These three clicks move away from each default, so the values checked below cannot come from
    // an untouched window.
    ClickButton(*window, Button::kRes1024);
    ClickButton(*window, Button::kDepth32);
    ClickButton(*window, Button::kFullScreen);
    ClickButton(*window, Button::kStart);
    // The results are read only after the window has closed.
    ASSERT_TRUE(window->IsClosed());
    EXPECT_TRUE(window->IsStartPressed());
    EXPECT_EQ(window->GetResultWidth(), 1024);
    EXPECT_EQ(window->GetResultDepth(), 32);
    EXPECT_FALSE(window->IsResultFullScreen());
    // The file stores button positions, not sizes: resolution 2 is the third resolution button,
    // 1024, and pixelDepth 1 is the second depth button, 32 bits. It is already written when the
    // click on Start returns.
    VideoConfig saved = ReadVideoConfig(m_configFile.c_str());
    EXPECT_EQ(saved.resolution, 2);
    EXPECT_EQ(saved.pixelDepth, 1);
    EXPECT_EQ(saved.fullScreen, 0);
    // The next window starts from it.
    EXPECT_EQ(Selection(*Open()), "001010000");
}

TEST_F(SkinStartupTest, KeysStartAndQuit) {
    // Return and Space act as Start, Escape as Quit, and 'A' stands for a key without a meaning
    // here.
    struct Case {
        unsigned key;
        bool closes;
        bool start;
    } cases[] = {{kVkReturn, true, true}, {kVkSpace, true, true}, {kVkEscape, true, false}, {'A', false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // With the old file gone, the resolution of 1 read at the end must have been written in
        // this pass.
        fs::remove(m_configFile);
        auto window = Open();
        ClickButton(*window, Button::kRes800);
        window->Send(kWmKeyDown, c.key, 0);
        EXPECT_EQ(window->IsClosed(), c.closes);
        // A key that leaves the window open has no result to check.
        if (!c.closes) continue;
        EXPECT_EQ(window->IsStartPressed(), c.start);
        // Quitting still remembers the choice.
        EXPECT_EQ(ReadVideoConfig(m_configFile.c_str()).resolution, 1);
    }
}

TEST_F(SkinStartupTest, QuitButtonQuits) {
    auto window = Open();
    ClickButton(*window, Button::kQuit);
    EXPECT_TRUE(window->IsClosed());
    EXPECT_FALSE(window->IsStartPressed());
}

TEST_F(SkinStartupTest, AnUnwritableKyrelConfigChangesNothing) {
    // The parent folder does not exist, so the file cannot be created. The path is changed before
    // Open because the window receives it there.
    m_configFile = m_folder + "/missing-folder/kyrel.config";
    auto window = Open();
    // The failed write must not throw out of Send, and Start still counts as pressed.
    window->Send(kWmKeyDown, kVkReturn, 0);
    EXPECT_TRUE(window->IsStartPressed());
    EXPECT_FALSE(fs::exists(m_configFile));
}

TEST_F(SkinStartupTest, TheWebButtonOpensTheAddressAndStaysReleased) {
    std::vector<std::string> opened;
    // The opener records the address in place of opening a page; it refers to a local, and
    // TearDown removes it.
    SetWebPageOpener([&](const std::string& address) { opened.push_back(address); });
    auto window = Open();
    ClickButton(*window, Button::kKyrelWS);
    // Exactly one call is expected for a press and release, and the check guards the access to the
    // first element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], kKyrelWebAddress);
    EXPECT_FALSE(window->GetButton(Button::kKyrelWS).IsSelected());
    EXPECT_FALSE(window->IsClosed());
}

TEST_F(SkinStartupTest, PaintingShowsEachButtonsImageForItsState) {
    auto window = Open();
    const SkinArea res800 = window->GetButton(Button::kRes800).GetArea();
    // Two pixels in from the corner is past the border that does not count, so Res800 is under the
    // cursor.
    window->Send(kWmMouseMove, 0, MakeLParam(res800.left + 2, res800.top + 2));
    const std::vector<uint32_t>& picture = window->GetComposition();
    // Rows follow each other without gaps, so a pixel is at y * width + x. The sample is one pixel
    // inside the button's top left corner.
    auto at = [&](const SkinArea& area) { return picture[static_cast<size_t>(area.top + 1) * m_spec.width + area.left + 1]; };
    // Three states are seen in one picture: Res640 is preselected and shows Enabled, Res800 is
    // under the cursor and shows Hover, and Res1024 is neither and shows Disabled.
    EXPECT_EQ(at(window->GetButton(Button::kRes640).GetArea()), SkinImageColour(Button::kRes640, "Enabled"));
    EXPECT_EQ(at(res800), SkinImageColour(Button::kRes800, "Hover"));
    EXPECT_EQ(at(window->GetButton(Button::kRes1024).GetArea()), SkinImageColour(Button::kRes1024, "Disabled"));
    EXPECT_EQ(picture[static_cast<size_t>(32) * m_spec.width + 2], kSkinBackColour);

    // The corners are cut away from the window.
    std::vector<uint32_t> shown = window->GetSurface()->ReadPicture();
    // The top byte is alpha: 0 where the corner is cut away. The composition holds plain colours,
    // so the visible background pixel is compared with 0xFF added as its alpha.
    EXPECT_EQ(shown[0] >> 24, 0u);
    EXPECT_EQ(shown[static_cast<size_t>(32) * m_spec.width + 2], 0xFF000000u | kSkinBackColour);
}

TEST_F(SkinStartupTest, TheRegionKeepsEveryRunThatIsNotMagenta) {
    const int width = 5;
    // A picture of 5 x 3 pixels where 0xFF00FF is the magenta to cut away. The first row has two
    // runs, the second none and the third one across the whole width.
    std::vector<uint32_t> pixels = {
        0xFF00FF, 1, 2, 0xFF00FF, 3,  //
        0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF,
        4, 5, 6, 7, 8,
    };
    std::vector<PopupRect> region = BuildSkinRegion(pixels, width, 3);
    ASSERT_EQ(region.size(), 3u);
    // Right and bottom are exclusive: the run of pixels 1 and 2 in row 0 becomes left 1, top 0,
    // right 3, bottom 1.
    EXPECT_EQ((std::vector<int>{region[0].left, region[0].top, region[0].right, region[0].bottom}), (std::vector<int>{1, 0, 3, 1}));
    EXPECT_EQ((std::vector<int>{region[1].left, region[1].top, region[1].right, region[1].bottom}), (std::vector<int>{4, 0, 5, 1}));
    EXPECT_EQ((std::vector<int>{region[2].left, region[2].top, region[2].right, region[2].bottom}), (std::vector<int>{0, 2, 5, 3}));
}

TEST_F(SkinStartupTest, DraggingTheBackgroundMovesTheWindow) {
    auto window = Open();
    int x0 = 0, y0 = 0;
    window->GetSurface()->GetPosition(x0, y0);
    // The point 2, 32 is background, so this press starts a drag.
    window->Send(kWmLButtonDown, 0, MakeLParam(2, 32));
    // The window follows the cursor: client positions stay where the press was.
    window->Send(kWmMouseMove, 0, MakeLParam(12, 37));
    int x1 = 0, y1 = 0;
    window->GetSurface()->GetPosition(x1, y1);
    // The shift is the cursor's distance from the press: 12 - 2 = 10 across and 37 - 32 = 5 down.
    EXPECT_EQ(x1 - x0, 10);
    EXPECT_EQ(y1 - y0, 5);
    // The window has moved under the cursor, so the release is again at the client position of the
    // press. The move after it must have no effect.
    window->Send(kWmLButtonUp, 0, MakeLParam(2, 32));
    window->Send(kWmMouseMove, 0, MakeLParam(30, 40));
    int x2 = 0, y2 = 0;
    window->GetSurface()->GetPosition(x2, y2);
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2, y1);

    // A press on a button does not drag.
    const SkinArea start = window->GetButton(Button::kQuit).GetArea();
    // Three pixels in is a hit on the Quit button. Were this a drag, the following move would
    // shift the window by 10 across.
    window->Send(kWmLButtonDown, 0, MakeLParam(start.left + 3, start.top + 3));
    window->Send(kWmMouseMove, 0, MakeLParam(start.left + 13, start.top + 3));
    int x3 = 0, y3 = 0;
    window->GetSurface()->GetPosition(x3, y3);
    EXPECT_EQ(x3, x1);
}

TEST_F(SkinStartupTest, BadSkinsStopWithTheirMessages) {
    // Each case spoils one thing, either in the spec before the skin is built or by deleting a
    // built file. The text {folder} in a message stands for the test folder, which is known only
    // at run time.
    struct Case {
        const char* name;
        std::function<void(SkinSpec&)> change;
        std::string removed;  // a file taken away after the skin is built
        std::string message;
    } cases[] = {
        {"key colour missing from the mapping", [](SkinSpec& skinLayout) { skinLayout.buttons[7].painted = false; }, "",
         "Could not find rectangle coordinates for button [Quit], color: 0x0000C000"},
        {"mapping of another size", [](SkinSpec& skinLayout) { skinLayout.mappingWidth = 95; }, "",
         "Error : ButtonMapping has not a correct size (is 95x64, should be 96x64)"},
        {"button image of another size", [](SkinSpec& skinLayout) { skinLayout.buttons[4].imageWidth = 23; }, "",
         "Error : ButtonGFX [{folder}/Depth32_Enabled.png] has not a correct size (is 23x10, should be 24x10)"},
        {"button image missing", [](SkinSpec&) {}, "Start_Hover.png",
         "PngLoad : Cannot open File [{folder}/Start_Hover.png]."},
        {"background missing", [](SkinSpec&) {}, "back.png", "PngLoad : Cannot open File [{folder}/back.png]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_spec = DefaultSkinSpec();
        c.change(m_spec);
        // Files of the case before must go, or a leftover image could hide an error that this case
        // expects.
        fs::remove_all(m_folder);
        std::string xml = BuildSkin(m_folder, m_spec);
        if (!c.removed.empty()) fs::remove(m_folder + "/" + c.removed);
        m_document = AdvXMLParser::Parse(xml.data(), xml.size());
        // Open is not used because a file may have to be removed between building the skin and
        // creating the window. The constructor stays outside the try block, so the expected error
        // has to come from Create.
        CSkinStartup window(nullptr, m_document->GetRoot().FindChild("SimpleStartup"), m_configFile);
        std::string message = c.message;
        // The 8 is the length of "{folder}". One replacement is enough, as no message holds it
        // twice.
        if (size_t at = message.find("{folder}"); at != std::string::npos) message.replace(at, 8, m_folder);
        try {
            window.Create("KyrelStartup", "Test", 0, 0, 0);
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}
}  // namespace
