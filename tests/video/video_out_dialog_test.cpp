// Dialog 112 and the compressor list, driven offscreen and answered without a display.
#include "app/video_out_dialog.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/dialog_renderer.h"

namespace {

// Answers the video-out dialogs from code. A test driver callback receives the window and a frame
// number, fills in the controls on frame 0 and clicks a button, which lets the modal call return.
// The driver and the dialog surface are global, so the fixture registers the templates and draws
// offscreen before a test, and resets both settings after it. The tests cover the settings dialog
// alone, the case without a display, and the settings dialog followed by the compressor list.
class VideoOutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterVideoOutTemplates();
        SetDialogSurface(DialogSurface::Offscreen);
    }
    void TearDown() override {
        // The drivers capture a test's local variables by reference, so one must not stay
        // installed once the test is over.
        SetDialogTestDriver(nullptr);
        SetDialogSurface(DialogSurface::Automatic);
    }
};

TEST_F(VideoOutDialogTest, OkReadsTheEditsAndOtherEndsKeepTheDefaults) {
    struct Case {
        const char* fileText;
        const char* rateText;
        int button;
        const char* fileName;
        float rate;
    } cases[] = {
        {"show.avi", "29.97", kIdOkControl, "show.avi", 29.97f},
        {"show.avi", "fast", kIdOkControl, "show.avi", 25.0f},
        {"show.avi", "0", kIdOkControl, "show.avi", 25.0f},
        {"show.avi", "50", kIdCancelControl, "", 25.0f},
    };
    for (const Case& c : cases) {
        std::string initialFile, initialRate;
        SetDialogTestDriver([&](CDialogWindow& window, int frame) {
            // Acting on the first frame alone keeps the values read below from being replaced by
            // the edited ones on a later frame.
            if (frame != 0) return;
            // The defaults are read before the edits overwrite them.
            initialFile = window.GetItemText(kControlVideoFileName);
            initialRate = window.GetItemText(kControlVideoFrameRate);
            window.SetItemText(kControlVideoFileName, c.fileText);
            window.SetItemText(kControlVideoFrameRate, c.rateText);
            window.ClickControl(c.button);
        });
        CVideoOutDialog dialog;
        dialog.DoModal(nullptr, nullptr, kDialogVideoOut, "Video Out session settings");
        EXPECT_EQ(initialFile, "Video.avi");
        EXPECT_EQ(initialRate, "25.0");
        // Rates of "fast" and "0" fall back to 25 while the file name is kept. Cancel ignores both
        // edits: the name stays empty and the rate is 25, not 50.
        EXPECT_EQ(dialog.GetFileName(), c.fileName) << c.rateText;
        EXPECT_FLOAT_EQ(dialog.GetFrameRate(), c.rate) << c.rateText;
    }
}

TEST_F(VideoOutDialogTest, WithoutADisplayTheCommandLineAnswers) {
    // Replaces the offscreen surface from SetUp. No driver is installed here, so the call has to
    // return by itself with the values it was given.
    SetDialogSurface(DialogSurface::None);
    VideoOutChoice choice = AskVideoOutSettings(nullptr, "out.mkv", 29.97f, VideoCodec::Ffv1);
    EXPECT_EQ(choice.fileName, "out.mkv");
    EXPECT_FLOAT_EQ(choice.frameRate, 29.97f);
    EXPECT_EQ(choice.codec, VideoCodec::Ffv1);
}

TEST_F(VideoOutDialogTest, CompressorChoiceAndCancel) {
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        if (frame != 0) return;
        // The same driver serves both dialogs, and the template's resource tells which one is
        // open.
        if (window.GetTemplate().resource == kDialogVideoCompressor) {
            EXPECT_EQ(window.GetListItems(kControlVideoCompressor).size(), 4u);
            // Selections count from zero, so 3 is the last of the four entries. The result must be
            // H264 although Raw was passed in.
            window.SetSelection(kControlVideoCompressor, 3);
        }
        window.ClickControl(kIdOkControl);
    });
    EXPECT_EQ(AskVideoOutSettings(nullptr, "a.avi", 25.0f, VideoCodec::Raw).codec, VideoCodec::H264);

    // Accepts the settings but cancels the compressor list. That second cancel must end in an
    // exception, not in a silent return to the Raw codec passed in.
    SetDialogTestDriver([&](CDialogWindow& window, int frame) {
        if (frame == 0) window.ClickControl(window.GetTemplate().resource == kDialogVideoCompressor ? kIdCancelControl
                                                                                                  : kIdOkControl);
    });
    try {
        AskVideoOutSettings(nullptr, "a.avi", 25.0f, VideoCodec::Raw);
        ADD_FAILURE();
    } catch (const CPlainError& e) {
        EXPECT_STREQ(e.what(), "VideoOut : Undefined error while saving options.");
    }
}

}  // namespace
