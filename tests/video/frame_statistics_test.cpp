// Frame-rate sampling, the overlay texts and bars, and the time graph files.
#include "app/frame_statistics.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>

#include "engine/sound_system.h"
#include "support/recording_audio_layer.h"

namespace {

// Feeds made-up frame times to CFrameStatistics and checks the texts, bars and graph files that
// come out. Play advances a time owned by the test, so successive calls continue one show without
// a real clock. Printed stands in for the screen: its callback stores each text as "x,y:text", and
// it must outlive that callback, which points back to it. The graph tests write to disk, and one
// reads the text and the PNG back.
struct Printed {
    std::vector<std::string> lines;
    OverlayPrint Print() {
        return [this](int x, int y, const std::string& text) {
            lines.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + text);
        };
    }
};

// `fps` frames per second for `seconds`, starting at the statistics' first frame.
void Play(CFrameStatistics& statistics, double fps, double seconds, double& now, float recordingRate = 0.0f) {
    // The product is cut to a whole number of frames: 50 per second for 0.5 s gives 25 updates.
    for (int frame = 0; frame < static_cast<int>(fps * seconds); ++frame) {
        // Time is summed as a double and narrowed just for the call, so thousands of small steps
        // don't pile up float error.
        now += 1.0 / fps;
        statistics.Update(static_cast<float>(now), recordingRate);
    }
}

TEST(FrameStatistics, RateAndAverageOverTheShow) {
    CFrameStatistics statistics;
    double now = 0.0;
    Printed printed;
    Play(statistics, 50, 0.5, now);
    statistics.DrawOverlay(true, false, false, nullptr, printed.Print());
    // Half a second is too short for a first sample, so both numbers are still zero.
    EXPECT_EQ(printed.lines.back(), "10,10:0.00 (Avg : 0.00)");
    Play(statistics, 50, 3.0, now);
    // After 3.5 s in total there are three samples; the unfinished stretch is not counted.
    EXPECT_EQ(statistics.GetSampleCount(), 3);
    statistics.DrawOverlay(false, false, true, nullptr, printed.Print());
    EXPECT_EQ(printed.lines.back(), "10,10:50.00 (Avg : 50.00)");
    // A recording shows its own rate whatever the machine measured; the average keeps the measured rates.
    Play(statistics, 100, 1.5, now, 25.0f);
    statistics.DrawOverlay(true, false, false, nullptr, printed.Print());
    EXPECT_EQ(printed.lines.back(), "10,10:25.00 (Avg : 25.00)");
    // The overlay printed 25.00 for both numbers, while the stored average now mixes samples of 50
    // with faster ones.
    EXPECT_GT(statistics.GetAverage(), 50.0f);
}

TEST(FrameStatistics, NoFlagsPrintsOneSpace) {
    CFrameStatistics statistics;
    Printed printed;
    statistics.DrawOverlay(false, false, false, nullptr, printed.Print());
    EXPECT_EQ(printed.lines, std::vector<std::string>{"10,10: "});
}

TEST(FrameStatistics, SoundBarsFromTheLevels) {
    auto layer = std::make_unique<CRecordingAudioLayer>();
    // The low 16 bits hold one channel's level and the high 16 bits the other's.
    layer->level = 90u | (30u << 16);
    CSoundSystem sound(std::move(layer));
    sound.SetLevelChannel(7);
    CFrameStatistics statistics;
    Printed printed;
    statistics.DrawOverlay(false, true, false, &sound, printed.Print());
    ASSERT_EQ(printed.lines.size(), 4u);
    // Bars here are two thirds of a level: 90 gives 60 stars and 30 gives 20. This first bar has
    // 40, which fits their mean of 60.
    EXPECT_EQ(printed.lines[1], "10,60:" + std::string(40, '*'));
    EXPECT_EQ(printed.lines[2], "10,80:" + std::string(60, '*'));
    EXPECT_EQ(printed.lines[3], "10,100:" + std::string(20, '*'));
    // The bar length is limited at both ends: a negative level gives an empty bar and a huge one
    // stops at 511 stars.
    EXPECT_EQ(CFrameStatistics::SoundBar(-1), "");
    EXPECT_EQ(CFrameStatistics::SoundBar(5000).size(), 511u);
}

TEST(FrameStatistics, ShowTimeText) {
    Printed printed;
    CFrameStatistics::DrawShowTime(2, 12.345f, printed.Print());
    // The float nearest 12.345 lies slightly above it, so two decimals round up to 12.35.
    EXPECT_EQ(printed.lines, std::vector<std::string>{"10,25:Part 2, 12.35"});
}

TEST(FrameStatistics, TimeGraphWithDecimalCommasAndItsChart) {
    CFrameStatistics statistics(true);
    double now = 0.0;
    Play(statistics, 60, 100.0, now);
    std::string text = ::testing::TempDir() + "FpsTimeGraph.txt";
    std::string picture = ::testing::TempDir() + "FpsTimeGraph.png";
    ASSERT_TRUE(statistics.WriteTimeGraph(text.c_str()));
    std::ifstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines[0], "Time\tFPS\t");
    // Lines are half a second apart, so 100 s gives about 200 of them plus the heading; the range
    // leaves room for samples that slip by a frame.
    EXPECT_GE(lines.size(), 190u);
    EXPECT_LE(lines.size(), 201u);
    EXPECT_EQ(lines[1].substr(0, 6), "0,000\t");
    EXPECT_EQ(lines[2].substr(0, 6), "0,500\t");
    EXPECT_NE(lines[5].find(",0"), std::string::npos);
    EXPECT_EQ(lines[5].find('.'), std::string::npos);

    ASSERT_TRUE(statistics.WriteTimeGraphPicture(picture.c_str()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, picture.c_str()));
    // libpng's simplified reader takes the output format between begin and finish, and
    // PNG_IMAGE_SIZE depends on it, so it is set before the buffer is sized.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 800u);
    EXPECT_EQ(image.height, 400u);
    // The line is drawn across the whole plot, at the height of 60 frames per second.
    int lineColumns = 0;
    // Columns 60 to 770 in steps of ten make 72 probes; two may miss.
    for (uint32_t x = 60; x < 780; x += 10) {
        for (uint32_t y = 0; y < 400; ++y) {
            const uint8_t* p = &pixels[(y * 800 + x) * 3];
            if (p[0] == 0x1F && p[1] == 0x5F && p[2] == 0xBF) {
                ++lineColumns;
                // One hit is enough, so a thick line doesn't count a column twice.
                break;
            }
        }
    }
    EXPECT_GE(lineColumns, 70);
}

TEST(FrameStatistics, UnwritableTimeGraphIsSkipped) {
    CFrameStatistics statistics(true);
    // An unwritable path is reported by the return value, not by an exception.
    EXPECT_FALSE(statistics.WriteTimeGraph("/nonexistent/dir/FpsTimeGraph.txt"));
    EXPECT_FALSE(statistics.WriteTimeGraphPicture("/nonexistent/dir/FpsTimeGraph.png"));
}

}  // namespace
