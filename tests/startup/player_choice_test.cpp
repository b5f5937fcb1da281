// The player without a desktop takes its video mode from --mode, else from kyrel.config, and shows no window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/configuration.h"
#include "app/skin_button.h"
#include "test_folder.h"

namespace {
namespace fs = std::filesystem;

// A show folder whose configuration is the bundled show's, its media found in the bundled show's folder.
std::string MakeShowFolder() {
    const std::string demo = KYREL_DEMO_DIR;
    std::ifstream in(demo + "/DefaultConfig.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string search = "<Search Path=\"../build/demo\"/>";
    size_t at = xml.find(search);
    if (at != std::string::npos) xml.replace(at, search.size(), "<Search Path=\"" + demo + "\"/>");
    std::string folder = FreshTestFolder();
    std::ofstream(folder + "/DefaultConfig.xml") << xml;
    for (const char* name : {"show.txt", "finale.txt"}) fs::copy_file(demo + "/" + name, folder + "/" + name);
    return folder;
}

int RunPlayer(const std::string& folder, const std::string& options) {
    // The player is built beside the test.
    std::string player = (fs::read_symlink("/proc/self/exe").parent_path() / "kyrel").string();
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' --config '" + folder +
                          "/DefaultConfig.xml' --frames 1 --screenshot '" + folder + "/shot.png' " + options +
                          " >'" + folder + "/output.txt' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ShotSize(const std::string& folder, int& width, int& height) {
    width = height = 0;
    SkinImageSize(folder + "/shot.png", width, height);
}

TEST(PlayerChoice, KyrelConfigThenModeDecideTheSize) {
    const std::string folder = MakeShowFolder();
    const std::string remembered = R"(<Kyrel><VideoConfig Resolution="1" PixelDepth="1" FullScreen="0"/></Kyrel>)";
    std::ofstream(folder + "/kyrel.config") << remembered;
    int width = 0, height = 0;

    ASSERT_EQ(RunPlayer(folder, ""), 0);
    ShotSize(folder, width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    ASSERT_EQ(RunPlayer(folder, "--mode 320x240x16 --window"), 0);
    ShotSize(folder, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    // Only the skinned window writes the file: a run without a window leaves it as it was.
    std::ifstream in(folder + "/kyrel.config");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), remembered);
}

TEST(PlayerChoice, ModeTakesASizeTheDeviceDoesNotList) {
    const std::string folder = MakeShowFolder();
    // Not 4:3 and not a display size: the player draws into its own back buffer of that size.
    ASSERT_EQ(RunPlayer(folder, "--mode 1000x700x32"), 0);
    int width = 0, height = 0;
    ShotSize(folder, width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
}
}  // namespace
