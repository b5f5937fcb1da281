// The player stopped by a scene player that cannot start: its message, and exit status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete before the
// player starts.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ShowWithPlayer(const std::string& body) {
    return "PART {\n  TIME 0 {\n    CREATE MDLPlayer {\n" + body + "    }\n  }\n  TIME 5 { PARTEND; }\n}\n";
}

}  // namespace

TEST(ScenePlayerRun, MissingFileOrCameraEndsInItsMessageAndStatusOne) {
    // A writable array, since mkdtemp puts the folder's real name over the six X characters.
    char folder[] = "scene_run_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    WriteText(dir + "/DefaultConfig.xml",
              "<Kyrel><Window Class=\"Kyrel\" Name=\"Scene\" Width=\"320\" Height=\"240\"/><Startup ID=\"0\"/>"
              "<Script Name=\"show.txt\"/><DefaultFont Name=\"font1.png\"/></Kyrel>");
    Mdl4Chunk root = mdl4::Root(30);
    root.Add(mdl4::CubeMeshe("Cube"));
    // The one camera in the model: the second case asks for Camera99 and fails, the third names
    // this one and plays.
    root.Add(mdl4::Camera("Camera01", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, 0}));
    ASSERT_TRUE(WriteBytes(dir + "/city.kyrelmdl4", BuildMdl4(root)));

    struct Case {
        std::string body;
        std::string message;
        int status;
    } cases[] = {
        {"      MDLFile \"nowhere.kyrelmdl4\";\n", "Unable to open [nowhere.kyrelmdl4]", 1},
        {"      MDLFile \"city.kyrelmdl4\";\n      CurrentCamera \"Camera99\";\n",
         "Could not find any camera named [Camera99]", 1},
        {"      MDLFile \"city.kyrelmdl4\";\n      CurrentCamera \"Camera01\";\n", "", 0},
    };
    for (const Case& c : cases) {
        // Each case overwrites the script that DefaultConfig.xml names, so all of them share one
        // folder and model.
        WriteText(dir + "/show.txt", ShowWithPlayer(c.body));
        // Starts at -1, which no case expects, so a status that was never filled in can't pass.
        int status = -1;
        // The empty display variables keep the run off any desktop, `--frames 3` bounds the case
        // that plays, and `2>&1` lets the message be found on either stream.
        std::string output = RunCommand("cd '" + dir + "' && DISPLAY= WAYLAND_DISPLAY= '" + BinDir() +
                                            "/kyrel' --headless --quiet --frames 3 2>&1",
                                        &status);
        EXPECT_EQ(status, c.status) << c.body << output;
        if (!c.message.empty()) EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}
