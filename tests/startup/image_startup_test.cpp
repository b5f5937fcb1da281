// The image startup window rendered offscreen: its picture, the two lists and Start, and closing it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/image_startup.h"
#include "platform/dialog_renderer.h"
#include "platform/events.h"
#include "resources/xml_document.h"
#include "support/image_builder.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;

// Writes a small picture and a matching XML layout into a fresh folder, then checks the image
// startup window built from them: first the control template alone, then the running window with
// its lists, keys and results. Input comes from a callback that acts on given frame numbers, and
// RunModal returns once that input has closed the window. The dialog surface and the callback are
// global, so they are set up and undone around each test.
class ImageStartupTest : public testing::Test {
protected:
    void SetUp() override {
        SetDialogSurface(DialogSurface::Offscreen);
        m_folder = FreshTestFolder();
        std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* pixel = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
                // The gradients stay within a byte: at the far edges 40 + 359 / 2 = 219 and 20 +
                // 199 / 2 = 119.
                pixel[0] = static_cast<unsigned char>(40 + x / 2);
                pixel[1] = static_cast<unsigned char>(20 + y / 2);
                pixel[2] = 140;
            }
        WriteBytes(m_folder + "/back.jpg", BuildJpeg(kWidth, kHeight, rgb));
        // The picture is named by its full path, so finding it does not depend on the working
        // directory or a search path.
        std::string xml = "<Kyrel><SimpleStartup2><BackImage Name=\"" + m_folder + "/back.jpg\"/>"
                          "<Resolution X=\"20\" Y=\"150\" W=\"120\" H=\"22\"/><Bpp X=\"150\" Y=\"150\" W=\"100\" H=\"22\"/>"
                          "<Start X=\"260\" Y=\"148\" W=\"80\" H=\"26\" Text=\"Go!\"/></SimpleStartup2></Kyrel>";
        m_document = AdvXMLParser::Parse(xml.data(), xml.size());
    }
    void TearDown() override {
        SetDialogTestDriver(nullptr);
        SetDialogSurface(DialogSurface::Automatic);
    }
    // Returns a reference into m_document, so the document has to outlive the windows built from
    // it; as a fixture member it does.
    const AdvXMLParser::Element& Layout() const { return m_document->GetRoot().FindChild("SimpleStartup2"); }

    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;
    std::string m_folder;
    std::unique_ptr<AdvXMLParser::Document> m_document;
};

TEST_F(ImageStartupTest, TheLayoutPlacesTheControlsOverThePicture) {
    DialogTemplate layout = ImageStartupTemplate(Layout(), kWidth, kHeight);
    EXPECT_EQ(layout.width, kWidth);
    EXPECT_EQ(layout.height, kHeight);
    // The order matters to the indexes used below: the picture comes first, the depth list is at 2
    // and the Start button at 3. The size is asserted first because those indexes would otherwise
    // run past the end.
    ASSERT_EQ(layout.controls.size(), 4u);
    EXPECT_EQ(layout.controls[0].kind, DialogControlKind::Image);
    const DialogControl& start = layout.controls[3];
    EXPECT_EQ(start.kind, DialogControlKind::DefaultButton);
    EXPECT_EQ(start.label, "Go!");
    EXPECT_EQ((std::vector<int>{start.x, start.y, start.width, start.height}), (std::vector<int>{260, 148, 80, 26}));
    EXPECT_EQ(layout.controls[2].x, 150);
}

TEST_F(ImageStartupTest, StartTakesTheListsChoice) {
    const std::string shot = m_folder + "/image_startup.png";
    std::vector<std::string> resolutions, depths;
    SetDialogTestDriver([&](CDialogWindow& dialog, int frame) {
        if (frame == 1) {
            resolutions = dialog.GetListItems(kImageStartupResolution);
            depths = dialog.GetListItems(kImageStartupDepth);
            // Entries 2 and 1 are 1024x768 and 32 Bits, which must come back as width 1024 and
            // depth 32.
            dialog.SetSelection(kImageStartupResolution, 2);
            dialog.SetSelection(kImageStartupDepth, 1);
        }
        if (frame == 3) dialog.SavePicture(shot);
        if (frame == 4) dialog.ClickControl(kImageStartupStart);
    });
    CImageStartup window(nullptr, Layout());
    window.Create("KyrelStartup", "Test", 0, 0, 110);
    window.RunModal(false);
    EXPECT_TRUE(window.IsClosed());
    EXPECT_TRUE(window.IsStartPressed());
    EXPECT_EQ(window.GetResultWidth(), 1024);
    EXPECT_EQ(window.GetResultDepth(), 32);
    EXPECT_EQ(resolutions, (std::vector<std::string>{"640x480", "800x600", "1024x768"}));
    EXPECT_EQ(depths, (std::vector<std::string>{"16 Bits", "32 Bits"}));
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ImageStartupTest, EnterStartsWithTheFirstItemsAndClosingQuits) {
    struct Case {
        unsigned key;
        bool start;
    } cases[] = {{kVkReturn, true}, {kVkEscape, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Installed anew for each case, since it captures that case by reference and the case
        // decides the key.
        SetDialogTestDriver([&](CDialogWindow& dialog, int frame) {
            if (frame == 1) dialog.InjectKey(c.key);
        });
        CImageStartup window(nullptr, Layout());
        window.Create("KyrelStartup", "Test", 0, 0, 110);
        window.RunModal(false);
        EXPECT_EQ(window.IsStartPressed(), c.start);
        // The choice is checked only after Enter. Nothing was selected by the test, so the first
        // entries count: 640x480 and 16 Bits.
        if (c.start) {
            EXPECT_EQ(window.GetResultWidth(), 640);
            EXPECT_EQ(window.GetResultDepth(), 16);
        }
    }
}

TEST_F(ImageStartupTest, AMissingPictureStopsWithTheDecodersMessage) {
    // SetUp has already written the picture, so it is removed here. The constructor stands outside
    // the try block because the error is expected from Create.
    fs::remove(m_folder + "/back.jpg");
    CImageStartup window(nullptr, Layout());
    try {
        window.Create("KyrelStartup", "Test", 0, 0, 110);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file [" + m_folder + "/back.jpg]");
    }
}
}  // namespace
