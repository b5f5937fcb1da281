// Dialogs over our templates: drawn offscreen with injected input, answered from defaults without a picture,
// and the log window's 200 verbatim lines.
#include "app/dialog_box.h"

#include <gtest/gtest.h>

#include "app/error_dialog.h"
#include "app/log_window.h"
#include "platform/dialog_renderer.h"

namespace {
// The surface and the driver are process-wide settings, so they are put back after each test. The
// drivers capture locals of their test by reference; one left installed would write to variables
// that no longer exist when the next dialog runs.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetDialogSurface(DialogSurface::Offscreen); }
    void TearDown() override {
        SetDialogTestDriver(nullptr);
        SetDialogSurface(DialogSurface::Automatic);
    }
};

// The number of different colours in a picture: a drawn dialog has many, a blank one has one.
size_t Colours(const std::vector<uint32_t>& pixels) {
    // Works on a sorted copy because std::unique only drops equal neighbours.
    std::vector<uint32_t> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}
}  // namespace

// The driver is called once per frame with the frame number. Texts are read and OK is clicked in
// frame 1, and the dialog must still reach frame 2, where the picture is taken. Otherwise the
// picture stays empty and the size check stops the test before its colours are counted.
TEST_F(DialogTest, TheErrorDialogShowsItsTextsAndEndsWithAClickOnOk) {
    std::vector<uint32_t> picture;
    std::string message;
    std::string traceback;
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        if (frame == 1) {
            message = window.GetItemText(kControlErrorMessage);
            traceback = window.GetItemText(kControlErrorTraceback);
            window.ClickControl(kIdOkControl);
        }
        if (frame == 2) {
            picture = window.ReadPicture();
            window.SavePicture("dialog_103.png");
        }
    });
    CErrorDialog dialog("Could not find any Hardware module", 2);
    EXPECT_TRUE(dialog.DoModal(nullptr, nullptr, kDialogError, "My Show"));
    EXPECT_EQ(message, "Could not find any Hardware module");
    EXPECT_EQ(traceback, "Not available");
    ASSERT_EQ(picture.size(), static_cast<size_t>(420 * 300));
    EXPECT_GT(Colours(picture), 8u);
}

// No control is clicked: the key alone decides what DoModal returns, false for Escape and true for
// Return. Each key gets a new dialog, since the first one has already ended.
TEST_F(DialogTest, EscapeCancelsEnterPressesTheDefaultButton) {
    struct Case {
        unsigned key;
        bool result;
    } cases[] = {{kVkEscape, false}, {kVkReturn, true}};
    for (const Case& test : cases) {
        SetDialogTestDriver([&](CDialogWindow& window, int frame) {
            if (frame == 0) window.InjectKey(test.key);
        });
        CExceptionDialog dialog("Unhandled exception : \r\n");
        EXPECT_EQ(dialog.DoModal(nullptr, nullptr, kDialogException, "Exception"), test.result) << test.key;
    }
}

// A handler added for OK does not replace the built-in answer: it runs exactly once, and DoModal
// still returns true.
TEST_F(DialogTest, CommandMapRunsBeforeOkAndCancel) {
    std::vector<int> commands;
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        if (frame == 0) window.ClickControl(kIdOkControl);
    });
    CDialogBox dialog;
    dialog.AddCommandHandler(kIdOkControl, [&](CDialogBox&) { commands.push_back(kIdOkControl); });
    EXPECT_TRUE(dialog.DoModal(nullptr, nullptr, kDialogException, "Title"));
    EXPECT_EQ(commands, std::vector<int>{kIdOkControl});
    // An unknown template number makes DoModal return false, the same value as a cancelled dialog.
    EXPECT_FALSE(dialog.DoModal(nullptr, nullptr, 9999, "No such dialog"));
}

TEST_F(DialogTest, WithoutAPictureTheDefaultButtonAnswers) {
    SetDialogSurface(DialogSurface::None);
    struct TitleDialog : CDialogBox {
        // The base version runs first, and the window already has its title at this point.
        // Returning false does not cancel the dialog: DoModal still answers true.
        bool OnInitDialog() override {
            CDialogBox::OnInitDialog();
            seen = GetWindow()->GetTitle();
            return false;
        }
        std::string seen;
    } dialog;
    EXPECT_TRUE(dialog.DoModal(nullptr, nullptr, kDialogError, "Headless"));
    EXPECT_EQ(dialog.seen, "Headless");
}

TEST_F(DialogTest, TheLogWindowKeepsTheLast200LinesVerbatim) {
    CLogWindow window;
    window.AddLine("before the window: %d", 1);
    EXPECT_TRUE(window.GetLines().empty());
    ASSERT_TRUE(window.Create("Log Window"));
    EXPECT_EQ(window.GetWindow()->GetTitle(), "Log Window");
    for (int line = 1; line <= 201; ++line) window.AddLine("line %d", line);
    // AddLine treats its text as a printf format, AddText does not: the percent signs and the
    // backslash must come back unchanged.
    window.AddText("100% {\\b bold} %s");
    ASSERT_EQ(window.GetLines().size(), 200u);
    EXPECT_EQ(window.GetLines().front(), "line 3");
    EXPECT_EQ(window.GetLines().back(), "100% {\\b bold} %s");
    // No DoModal loop draws this window, so it is rendered by hand before its picture is read.
    window.GetWindow()->Render();
    EXPECT_GT(Colours(window.GetWindow()->ReadPicture()), 8u);
}

// A control placed from the dialog's very edge is drawn up to it, not clipped a few pixels short.
TEST_F(DialogTest, ControlsAreDrawnUpToTheDialogsEdges) {
    const int resource = 9701;
    AddDialogTemplate({resource, "Edges", 200, 60, {{kIdOkControl, DialogControlKind::Button, "", 0, 0, 200, 60, 0, 0}}});
    std::vector<uint32_t> picture;
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        if (frame == 1) {
            picture = window.ReadPicture();
            window.EndDialog(0);
        }
    });
    CDialogBox dialog;
    dialog.DoModal(nullptr, nullptr, resource, "Edges");
    ASSERT_EQ(picture.size(), static_cast<size_t>(200 * 60));
    // Pixels are stored row by row, so column x of row y is at y * 200 + x; this one, index 6100,
    // is the centre. The button has no label, so its plain face is what the outermost columns 0
    // and 199 are compared with.
    const uint32_t button = picture[30 * 200 + 100];
    for (int x : {0, 1, 3, 196, 198, 199}) EXPECT_EQ(picture[30 * 200 + x], button) << "column " << x;
}
