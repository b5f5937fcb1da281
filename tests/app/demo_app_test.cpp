// The player's construction: the banner goes to the log window only, log lines to both sinks, and debug
// switches count only when the configuration enables debugging.
#include "app/demo_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/log_window.h"
#include "base/log.h"
#include "child_process.h"
#include "platform/dialog_renderer.h"
#include "platform/sdl_window.h"

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the player in a show folder whose configuration enables debugging or not, and prints what the log
// window holds, a line "--", then Logging.txt.
ChildResult ConstructPlayer(bool debug, const char* switches) {
    return RunInChild([=]() {
        char folder[] = "debug_show_XXXXXX";
        if (!mkdtemp(folder)) return 2;
        std::ofstream(std::string(folder) + "/Show.xml")
            << "<Kyrel><Window Name=\"Debug Show\"/><Debug Enable=\"" << (debug ? "True" : "False") << "\"/></Kyrel>";
        CommandLineOptions options;
        options.configFile = std::string(folder) + "/Show.xml";
        SetCommandLineOptions(options);
        SetHeadless(true);
        SetDialogSurface(DialogSurface::None);
        CDemoApp player(nullptr, switches, 0);
        LogPrint("after construction");
        for (const std::string& line : player.GetLogWindow()->GetLines()) std::printf("%s\n", line.c_str());
        std::printf("--\n%s", ReadFile("Logging.txt").c_str());
        return 0;
    });
}
}  // namespace

TEST(DemoAppTest, TheBannerGoesToTheLogWindowOnly) {
    ChildResult child = ConstructPlayer(true, "LogWindow LogFile");
    ASSERT_EQ(child.status, 0) << child.output;
    size_t separator = child.output.find("\n--\n");
    ASSERT_NE(separator, std::string::npos) << child.output;
    std::string window = child.output.substr(0, separator);
    std::string file = child.output.substr(separator + 4);
    EXPECT_EQ(window.substr(0, window.find("Search path")),
              "Debug Show\n\n*** THIS SOFTWARE IS BETA ***\n******* DO NOT SPREAD !!! *********\n\n" +
                  std::string(66, '-') + "\nDetecting 3D modules...\n" + std::string(66, '-') + "\n");
    EXPECT_NE(window.find("\nProcessor : "), std::string::npos);
    EXPECT_NE(window.find("\nafter construction"), std::string::npos);
    EXPECT_EQ(file.find("BETA"), std::string::npos);
    EXPECT_NE(file.find("\t: Processor : "), std::string::npos);
    EXPECT_NE(file.find("\t: after construction\n"), std::string::npos);
}

TEST(DemoAppTest, DebugSwitchesNeedDebuggingEnabled) {
    ChildResult child = ConstructPlayer(false, "LogWindow LogFile");
    EXPECT_EQ(child.status, 0) << child.output;
    // No window lines, no file.
    EXPECT_EQ(child.output, "--\n");
}
