// The bundled show rendered headless by the player in fixed steps: stable, repeatable pictures at chosen frames.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool ReadPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The mean colour of each cell of a 16 x 12 grid: what the eye sees, without the rasteriser's last bits.
constexpr int kColumns = 16;
constexpr int kRows = 12;
std::vector<int> Thumbnail(const Picture& picture) {
    std::vector<int> cells(kColumns * kRows * 3, 0);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            int x0 = column * picture.width / kColumns, x1 = (column + 1) * picture.width / kColumns;
            int y0 = row * picture.height / kRows, y1 = (row + 1) * picture.height / kRows;
            long sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    for (int c = 0; c < 3; ++c) sum[c] += picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c];
                }
            }
            long count = std::max(1L, static_cast<long>(x1 - x0) * (y1 - y0));
            for (int c = 0; c < 3; ++c) cells[(row * kColumns + column) * 3 + c] = static_cast<int>(sum[c] / count);
        }
    }
    return cells;
}

// The player works in the show's folder: screenshots are named by absolute paths.
std::string HerePath(const std::string& name) {
    char folder[4096] = "";
    if (!getcwd(folder, sizeof folder)) return name;
    return std::string(folder) + "/" + name;
}

// Runs the player on the bundled show and returns the screenshot of the last of `frames` frames.
bool RenderFrame(int startPart, int frames, const std::string& screenshot) {
    std::remove(screenshot.c_str());
    std::string command = std::string("'" KYREL_PLAYER "' --headless --config '" KYREL_DEMO_DIR "/DefaultConfig.xml'") +
                          " --mode 320x240x32 --fps 25 --seed 1 --start-part " + std::to_string(startPart) +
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

// Under the sanitizers the player runs several times slower: only the short runs are made there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMostFrames = 250;
#else
constexpr int kMostFrames = 100000;
#endif

std::string ReferencePath() { return KYREL_SHOW_THUMBNAILS; }

std::map<std::string, std::vector<int>> ReadReferences() {
    std::map<std::string, std::vector<int>> references;
    std::ifstream in(ReferencePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name) || name[0] == '#') continue;
        std::vector<int> cells;
        int value = 0;
        while (fields >> value) cells.push_back(value);
        references[name] = cells;
    }
    return references;
}

TEST(WholeShowTest, ChosenFramesLookAsStoredAndRepeatExactly) {
    const bool update = std::getenv("KYREL_UPDATE_SHOW_THUMBNAILS") != nullptr;
    const auto references = ReadReferences();
    std::ostringstream written;
    written << "# Mean colours of a 16 x 12 grid of chosen frames of the bundled show (red, green, blue per cell).\n"
            << "# Rewritten by running test_show with KYREL_UPDATE_SHOW_THUMBNAILS=1.\n";
    for (const ChosenFrame& frame : kChosenFrames) {
        if (frame.frames > kMostFrames && !update) continue;
        const std::string shot = HerePath(std::string("show_") + frame.name + ".png");
        ASSERT_TRUE(RenderFrame(frame.part, frame.frames, shot)) << frame.name;
        Picture picture;
        ASSERT_TRUE(ReadPng(shot, picture)) << frame.name;
        ASSERT_EQ(picture.width, 320);
        ASSERT_EQ(picture.height, 240);
        std::vector<int> cells = Thumbnail(picture);

        // Not a black screen: the show drew something.
        long total = 0;
        for (int value : cells) total += value;
        EXPECT_GT(total, static_cast<long>(cells.size()) * 3) << frame.name;

        written << frame.name;
        for (int value : cells) written << ' ' << value;
        written << '\n';
        if (update) continue;

        auto found = references.find(frame.name);
        ASSERT_NE(found, references.end()) << "no stored thumbnail for " << frame.name;
        ASSERT_EQ(found->second.size(), cells.size());
        int worst = 0;
        long difference = 0;
        for (size_t n = 0; n < cells.size(); ++n) {
            int d = std::abs(cells[n] - found->second[n]);
            worst = std::max(worst, d);
            difference += d;
        }
        EXPECT_LE(worst, 24) << frame.name;
        EXPECT_LE(static_cast<double>(difference) / cells.size(), 3.0) << frame.name;
    }
    if (update) {
        std::ofstream(ReferencePath()) << written.str();
        GTEST_SKIP() << "thumbnails written to " << ReferencePath();
    }

    // Another run gives the very same pixels, flicker and glitches included.
    Picture first, second;
    const std::string again1 = HerePath("show_title.png"), again2 = HerePath("show_again.png");
    ASSERT_TRUE(RenderFrame(1, 60, again2));
    ASSERT_TRUE(ReadPng(again1, first));
    ASSERT_TRUE(ReadPng(again2, second));
    EXPECT_EQ(first.rgb, second.rgb);
}

}  // namespace
