// Scene files where show makers keep them: on disk under Windows-authored paths, inside pak archives,
// and read by kyrel-inspect.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "resources/file.h"
#include "resources/png_decoder.h"
#include "scene_fixture.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/pak_builder.h"

using namespace mdl4;

namespace {

// Checks scenes kept as real files: loaded by CScene from disk or from a pak archive, and read by
// the kyrel-inspect tool in a process of its own. Each test starts in a new temporary folder that
// is also the working directory, so the short relative names used for scenes, textures, archives
// and pictures all stay inside it. A test builds a scene in memory, writes its bytes there, then
// loads it or runs the tool and checks the exit status, the printed text and the pixels of a
// dumped picture. The file system is reset whenever the folder under it changes.
class SceneFilesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Kept before the change of directory, since TearDown has to go back there before it can
        // delete the folder.
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/kyrel-scene-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        m_folder = mkdtemp(pattern);
        std::filesystem::current_path(m_folder);
        ResetFileSystem();
    }
    void TearDown() override {
        // The process leaves the folder before deleting it; otherwise its working directory would
        // no longer exist for the next test.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
        ResetFileSystem();
        SceneTest::TearDown();
    }
    // Makes the missing parent folders first. A bare name such as "room.kyrelmdl4" has an empty
    // parent path, so "." is passed for it instead. The stream is a temporary that closes at the
    // end of its statement, so the file is complete before a load or the tool opens it.
    static void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                                ? "."
                                                : std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Arguments are test-made names, never outside input.
    static ToolRun Inspect(const std::string& file) { return RunTool("kyrel-inspect " + file); }

    std::filesystem::path m_previous, m_folder;
};

// One object of each kind that the inspector counts. The listing test expects these very values:
// 60 frames, a cube of 8 vertices and 12 faces, and Helper's two keys at frames 5 and 45, so a
// change here has to be matched there.
Mdl4Chunk SmallScene() {
    Mdl4Chunk root = Root(60);
    root.Add(Material("Stone", {{"diffuse", "maps\\stone.png"}}));
    root.Add(CubeMeshe("Rock", {}, "Stone").Add(Bone("Spine", "", {})));
    root.Add(Camera("Cam01", "", {0, 0, -5}, 1.3f, 0, "", {}));
    root.Add(Light("DynaLight01"));
    root.Add(Dummy("Helper", "Rock"));
    root.Add(TrackSet("Helper").Add(Keys(mdl4id::kPositionKeys, {{5, {0, 0, 0}}, {45, {1, 1, 1}}})));
    return root;
}

// The name asked for differs from the one on disk both in its letter case and in its backslash,
// and must still find the file.
TEST_F(SceneFilesTest, LoadsFromWindowsPathsAndPakArchives) {
    Write("Scenes/Room.KyrelMdl4", BuildMdl4(SmallScene()));
    CScene onDisk(&m_device);
    onDisk.Load("scenes\\room.kyrelmdl4");
    EXPECT_EQ(onDisk.meshes.size(), 1u);

    ASSERT_TRUE(PakBuilder().Add("models\\hall.kyrelmdl4", BuildMdl4(SmallScene())).WriteTo("media.pak"));
    // The archive was written after the reset in SetUp, so the file system is reset again before
    // anything is looked up in it. No models folder exists on disk, which leaves the pak as the
    // one place the scene can come from.
    ResetFileSystem();
    CScene packed(&m_device);
    packed.Load("Models\\Hall.kyrelmdl4");
    EXPECT_EQ(packed.cameras.size(), 1u);
}

TEST_F(SceneFilesTest, InspectListsTheSceneOrSaysWhyNot) {
    Write("room.kyrelmdl4", BuildMdl4(SmallScene()));
    ToolRun good = Inspect("room.kyrelmdl4");
    EXPECT_EQ(good.status, 0) << good.out;
    for (const char* line : {"frames 60, 8 vertices, 12 faces", "meshes 1", "cameras 1", "lights 1", "materials 1",
                             "bone Spine", "dummy  Helper", "parent Rock", "maps\\stone.png",
                             "tracks Helper                           2 keys, frames 5 to 45"})
        EXPECT_NE(good.out.find(line), std::string::npos) << line << "\n" << good.out;

    std::vector<unsigned char> broken = BuildMdl4(SmallScene());
    // Cuts the end off while the sizes stored earlier in the file still count those ten bytes, so
    // a chunk claims more than is left.
    broken.resize(broken.size() - 10);
    Write("broken.kyrelmdl4", broken);
    ToolRun bad = Inspect("broken.kyrelmdl4");
    EXPECT_EQ(bad.status, 1);
    // rfind at position 0 equal to 0 is a test for a prefix: the numbers after "claims" are left
    // open.
    EXPECT_EQ(bad.out.rfind("MDL4 file [broken.kyrelmdl4] is damaged: child 0 at offset 8 claims", 0), 0u) << bad.out;
}

// A picture kyrel-inspect dumped, red-green-blue, top row first.
struct DumpedPicture {
    // PngInfo has to come first, as it gives the size from which the buffer for PngRead is made,
    // three bytes to a pixel.
    explicit DumpedPicture(const std::string& file) {
        CPngDecoder decoder(false);
        decoder.PngInfo(file, width, height);
        pixels.resize(size_t(width) * height * 3);
        decoder.PngRead(file, pixels.data(), pixels.size());
    }
    // Coordinates are not checked, so callers stay inside the width and height. In a picture 8
    // wide, the red of x 2, y 1 is at (1 * 8 + 2) * 3 = 30.
    int At(int x, int y, int channel) const { return pixels[(size_t(y) * width + x) * 3 + channel]; }
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

TEST_F(SceneFilesTest, InspectDumpsOneFrameThroughTheChosenCamera) {
    // A red cube in a folder of its own, its texture beside it; the camera Back sees nothing.
    std::vector<unsigned char> red;
    for (int n = 0; n < 8 * 8; ++n) red.insert(red.end(), {255, 0, 0});
    // The material names only "red.jpg", which is not in the working directory, so the picture
    // turns red only if the texture is found beside the model.
    Write("model/red.jpg", BuildJpeg(8, 8, red));
    Mdl4Chunk root = Root(60);
    root.Add(Material("Paint", {{"diffuse", "red.jpg"}}));
    root.Add(CubeMeshe("Cube", {}, "Paint").Add(Colors(std::vector<uint32_t>(8, 0xFFFFFFFF))));
    root.Add(Camera("Front", "", {0, 0, -5}, 1.3f, 0, "", {}));
    root.Add(Camera("Back", "", {0, 0, -5}, 1.3f, 0, "", {0, 0, -10}));
    Write("model/cube.kyrelmdl4", BuildMdl4(root));

    auto centre = [](const std::string& file) {
        DumpedPicture picture(file);
        return std::vector<int>{picture.At(picture.width / 2, picture.height / 2, 0),
                                picture.At(picture.width / 2, picture.height / 2, 1),
                                picture.At(picture.width / 2, picture.height / 2, 2)};
    };
    // No camera is named here, and the tool takes Front, the first one in the file.
    ToolRun front = RunTool("kyrel-inspect model/cube.kyrelmdl4 --dump front.png --frame 3");
    ASSERT_EQ(front.status, 0) << front.out;
    EXPECT_NE(front.out.find("frame 3 through camera Front written to front.png"), std::string::npos) << front.out;
    std::vector<int> lit = centre("front.png");
    // Limits rather than exact values, because JPEG does not keep colours exactly.
    EXPECT_GT(lit[0], 200);
    EXPECT_LT(lit[1], 40);
    ToolRun back = RunTool("kyrel-inspect model/cube.kyrelmdl4 --dump back.png --camera Back");
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_LT(centre("back.png")[0], 40);

    // An unknown camera must fail before a picture is written: status 1, the name in the message
    // and no file left behind.
    ToolRun missing = RunTool("kyrel-inspect model/cube.kyrelmdl4 --dump none.png --camera Side");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Side"), std::string::npos) << missing.out;
    EXPECT_FALSE(std::filesystem::exists("none.png"));
}

// A scene without a camera is dumped through one that frames its box, with near and far planes from it,
// however large or small the model.
TEST_F(SceneFilesTest, InspectFramesASceneWithoutACamera) {
    struct Case {
        const char* name;
        float half;   // of the cube
        Float3 pivot;
    } cases[] = {{"tiny", 0.01f, {0.05f, 0, 0}}, {"plain", 1.0f, {0, 0, 0}}, {"huge", 5000.0f, {20000, -8000, 3000}}};
    for (const Case& test : cases) {
        Mdl4Chunk root = Root(1);
        root.Add(Material("Paint", {}, 0, {1, 0, 0}));
        // The box is given in scene space, around the pivot: for "huge" it runs from (15000,
        // -13000, -2000) to (25000, -3000, 8000), while the positions below stay relative to the
        // pivot.
        Float3 a = {test.pivot[0] - test.half, test.pivot[1] - test.half, test.pivot[2] - test.half};
        Float3 b = {test.pivot[0] + test.half, test.pivot[1] + test.half, test.pivot[2] + test.half};
        root.Add(Meshe("Cube", "", "Paint", test.pivot, a, b)
                     .Add(Positions(CubePositions(test.half)))
                     .Add(Faces(CubeFaces()))
                     .Add(Colors(std::vector<uint32_t>(8, 0xFFFF0000))));
        std::string scene = std::string("model/") + test.name + ".kyrelmdl4";
        std::string picture = std::string(test.name) + ".png";
        Write(scene, BuildMdl4(root));
        ToolRun run = RunTool("kyrel-inspect " + scene + " --dump " + picture);
        ASSERT_EQ(run.status, 0) << test.name << "\n" << run.out;
        // "Framing" is the name the tool reports for the camera it makes itself; no camera in the
        // scene has it.
        EXPECT_NE(run.out.find("through camera Framing written to " + picture), std::string::npos) << run.out;
        DumpedPicture dumped(picture);
        EXPECT_GT(dumped.At(dumped.width / 2, dumped.height / 2, 0), 200) << test.name << ": the cube fills the middle";
        EXPECT_LT(dumped.At(dumped.width / 2, dumped.height / 2, 1), 40) << test.name;
        // The whole cube is in the picture: its edges stay clear of the picture's top row.
        int touching = 0;
        for (int x = 0; x < dumped.width; ++x) touching += dumped.At(x, 0, 0) > 100;
        EXPECT_EQ(touching, 0) << test.name;
    }
}

}  // namespace
