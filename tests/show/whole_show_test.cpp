// The bundled show rendered headless by the player in fixed steps: stable, repeatable pictures at chosen frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/picture_compare.h"

namespace {

// The player works in the show's folder: screenshots are named by absolute paths.
std::string HerePath(const std::string& name) {
    char folder[4096] = "";
    if (!getcwd(folder, sizeof folder)) return name;
    return std::string(folder) + "/" + name;
}

// Runs the player on the bundled show and returns the screenshot of the last of `frames` frames.
bool RenderFrame(int startPart, int frames, const std::string& screenshot, const char* renderer = "gl") {
    std::remove(screenshot.c_str());
    std::string command = std::string("'" KYREL_PLAYER "' --headless --config '" KYREL_DEMO_DIR "/DefaultConfig.xml'") +
                          " --mode 320x240x32 --fps 25 --seed 1 --renderer " + renderer + " --start-part " +
                          std::to_string(startPart) +
                          " --frames " + std::to_string(frames) + " --screenshot '" + screenshot + "' > /dev/null 2>&1";
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ChosenFrame {
    const char* name;
    int part;
    int frames;
};

// Part one: the logo sliding in over the sky, the glow behind it. Part two: shatter falling apart, the
// pastilles on the shared plasma. Part three, one frame per group of layers: the focused title over stars and
// rings with the blurred text; balls over the texture-coordinate plasma with rays, bars and jittered text; the
// zoom with trails, particles and orbs; water, slider, waving grid, streaks and typed text. Part four: the
// flight through the 3D hall with its lamps, halos and mirror ball; the skinned tentacle from the second
// camera. Part five, the scene modifiers in the studio: the rippling pool under fireworks; the totem's
// stencil shadow and contour; glows and rays; the lens swirl; the cross-fade to the camera above. Part
// six: shards flying out of a box at the viewer; the hall through the focal mask. Part seven: the end
// titles. Small pictures keep the runs short.
const ChosenFrame kChosenFrames[] = {
    {"title", 1, 60},         {"glow", 1, 225},        {"shatter", 2, 410},  {"pastilles", 2, 600},
    {"layers_focus", 3, 100}, {"layers_balls", 3, 260}, {"layers_zoom", 3, 400}, {"layers_water", 3, 600},
    {"hall_flight", 4, 250},  {"hall_tentacle", 4, 560}, {"studio_fireworks", 5, 220}, {"studio_shadow", 5, 380},
    {"studio_glow", 5, 720},  {"studio_lens", 5, 840},   {"studio_fade", 5, 1160}, {"voyage_shards", 6, 420},
    {"voyage_tunnel", 6, 100}, {"voyage_focal", 6, 600}, {"voyage_dots", 6, 800}, {"finale", 7, 100},
};

// The references are the frames at half size: 160 x 120 still shows a line of small text, and the
// tolerance absorbs the rasteriser's last bits.
constexpr int kReferenceWidth = 160;
constexpr int kReferenceHeight = 120;
const PictureTolerance kTolerance{1.5, 8, 0.01};

std::string ReferencePath(const ChosenFrame& frame) {
    return std::string(KYREL_SHOW_REFERENCES) + "/" + frame.name + ".png";
}

void PrintTo(const ChosenFrame& frame, std::ostream* out) {
    *out << frame.name << ", frame " << frame.frames << " of part " << frame.part;
}

class WholeShowFrame : public ::testing::TestWithParam<ChosenFrame> {};
// The same frames drawn by the OpenGL ES module match the same stored references.
class WholeShowFrameOnGLES : public ::testing::TestWithParam<ChosenFrame> {};

// Each chosen frame looks as stored, played from its part's start in every build (the longest run takes
// about half a minute under the sanitizers). KYREL_UPDATE_SHOW_REFERENCES=1 writes the references instead
// (tests/show/reference/NAME.png).
TEST_P(WholeShowFrame, LooksAsStored) {
    const ChosenFrame& frame = GetParam();
    const bool update = std::getenv("KYREL_UPDATE_SHOW_REFERENCES") != nullptr;
    const std::string shot = HerePath(std::string("show_") + frame.name + ".png");
    ASSERT_TRUE(RenderFrame(frame.part, frame.frames, shot));
    RgbPicture picture;
    ASSERT_TRUE(ReadPngPicture(shot, picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    const RgbPicture small = Downscaled(picture, kReferenceWidth, kReferenceHeight);

    // Not a black screen: the show drew something.
    long total = 0;
    for (unsigned char value : small.rgb) total += value;
    EXPECT_GT(total, static_cast<long>(small.rgb.size()) * 3);

    if (update) {
        ASSERT_TRUE(WritePngPicture(ReferencePath(frame), small)) << ReferencePath(frame);
        GTEST_SKIP() << "reference written to " << ReferencePath(frame);
    }
    RgbPicture reference;
    ASSERT_TRUE(ReadPngPicture(ReferencePath(frame), reference)) << "no stored reference " << ReferencePath(frame);
    const PictureDifference difference = ComparePictures(small, reference, kTolerance.offBy);
    EXPECT_TRUE(difference.Within(kTolerance)) << difference.Describe() << "; the frame is " << shot;
}

INSTANTIATE_TEST_SUITE_P(BundledShow, WholeShowFrame, ::testing::ValuesIn(kChosenFrames),
                         [](const ::testing::TestParamInfo<ChosenFrame>& info) { return std::string(info.param.name); });

TEST_P(WholeShowFrameOnGLES, LooksAsStored) {
    const ChosenFrame& frame = GetParam();
    const std::string shot = HerePath(std::string("show_gles_") + frame.name + ".png");
    ASSERT_TRUE(RenderFrame(frame.part, frame.frames, shot, "gles"));
    RgbPicture picture;
    ASSERT_TRUE(ReadPngPicture(shot, picture));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    RgbPicture reference;
    ASSERT_TRUE(ReadPngPicture(ReferencePath(frame), reference)) << "no stored reference " << ReferencePath(frame);
    const PictureDifference difference =
        ComparePictures(Downscaled(picture, kReferenceWidth, kReferenceHeight), reference, kTolerance.offBy);
    EXPECT_TRUE(difference.Within(kTolerance)) << difference.Describe() << "; the frame is " << shot;
}

INSTANTIATE_TEST_SUITE_P(BundledShow, WholeShowFrameOnGLES, ::testing::ValuesIn(kChosenFrames),
                         [](const ::testing::TestParamInfo<ChosenFrame>& info) { return std::string(info.param.name); });

// Another run gives the very same pixels, flicker and glitches included.
TEST(WholeShowTest, ARunRepeatsExactly) {
    RgbPicture first, second;
    const std::string once = HerePath("show_once.png"), again = HerePath("show_again.png");
    ASSERT_TRUE(RenderFrame(1, 60, once));
    ASSERT_TRUE(RenderFrame(1, 60, again));
    ASSERT_TRUE(ReadPngPicture(once, first));
    ASSERT_TRUE(ReadPngPicture(again, second));
    EXPECT_EQ(first.rgb, second.rgb);
}

}  // namespace
