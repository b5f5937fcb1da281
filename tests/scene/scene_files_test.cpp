// Scene files where show makers keep them: on disk under Windows-authored paths, inside pak archives,
// and read by kyrel-inspect.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "resources/file.h"
#include "scene_fixture.h"
#include "support/command_run.h"
#include "support/pak_builder.h"

using namespace mdl4;

namespace {

class SceneFilesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/kyrel-scene-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::current_path(m_folder);
        ResetFileSystem();
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
        ResetFileSystem();
        SceneTest::TearDown();
    }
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

TEST_F(SceneFilesTest, LoadsFromWindowsPathsAndPakArchives) {
    Write("Scenes/Room.KyrelMdl4", BuildMdl4(SmallScene()));
    CScene onDisk(&m_device);
    onDisk.Load("scenes\\room.kyrelmdl4");
    EXPECT_EQ(onDisk.meshes.size(), 1u);

    ASSERT_TRUE(PakBuilder().Add("models\\hall.kyrelmdl4", BuildMdl4(SmallScene())).WriteTo("media.pak"));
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
    broken.resize(broken.size() - 10);
    Write("broken.kyrelmdl4", broken);
    ToolRun bad = Inspect("broken.kyrelmdl4");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("MDL4 file [broken.kyrelmdl4] is damaged: child 0 at offset 8 claims", 0), 0u) << bad.out;
}

}  // namespace
