// The OpenGL ES module's program lists: reading them (outside bytes), and making the listed programs so that
// the draws of a recorded run make none of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/gles_device.h"
#include "platform/gles_programs.h"
#include "platform/internal_module.h"
#include "support/vertex_shader_builder.h"

using namespace gles_module;

namespace {

// A lit, textured single-stage program as the device keys it.
ListedProgram LitTextured() {
    ListedProgram program;
    TextureStageState stage;
    stage.colorOp = kColorOpModulate;
    stage.colorArg1 = kColorArgTexture;
    stage.colorArg2 = kColorArgDiffuse;
    stage.alphaOp = kAlphaOpSelectArg1;
    stage.alphaArg1 = kAlphaArgTexture;
    program.fragment.SetStage(0, stage, StageTexture::k2D);
    FragmentOptions options;
    options.stageCount = 1;
    options.specularAdd = true;
    program.fragment.flags = PackFragmentFlags(options);
    program.vertex = GeneratedVertexKey(true, 0, false);
    return program;
}

TEST(GLESProgramList, LinesReadBackAsWritten) {
    ListedProgram shader = LitTextured();
    shader.fragment.flags = PackFragmentFlags(FragmentOptions{1, false, kCompareAlways, false, kFogLinear, false, true, false});
    shader.vertex = 1;  // flat-shaded
    shader.shader = "shaders/Toon Shade.vsh";
    for (const ListedProgram& program : {LitTextured(), shader}) {
        std::string why;
        EXPECT_TRUE(IsReachableProgram(program, &why)) << why;
        const ProgramList list = ReadProgramList(ProgramListLine(program) + "\n");
        ASSERT_EQ(list.programs.size(), 1u) << ProgramListLine(program) << ": " << list.problem;
        EXPECT_TRUE(list.programs[0] == program);
        EXPECT_EQ(list.ignored, 0);
        EXPECT_TRUE(list.problem.empty());
    }
    EXPECT_EQ(ProgramListLine(LitTextured()), "gles2 0000000000004492 0000000000000000 000008e1 40000001");
}

TEST(GLESProgramList, BadLinesAreLeftOutWithTheirReason) {
    const std::string good = ProgramListLine(LitTextured());
    struct Case {
        std::string line;
        const char* reason;
    } cases[] = {
        {"hello", "not a program key"},
        {"GLES2 0000000000004092 0000000000000000 000008e1 40000001", "not a program key"},
        {"gles 0000000000004092 0000000000000000 000008e1 40000001", "not a program key"},
        {"gles1x 0000000000004092 0000000000000000 000008e1 40000001", "not a program key"},
        {"gles99999999999 0000000000004092 0000000000000000 000008e1 40000001", "not a program key"},
        {"gles1 0000000000004092 0000000000000000 000008e1 40000001", "another version of the module (gles1)"},
        {"gles2 4092 0 8e1 40000001", "hexadecimal digits"},
        {"gles2 0x00000000004092 0000000000000000 000008e1 40000001", "hexadecimal digits"},
        {"gles2 -000000000004092 0000000000000000 000008e1 40000001", "hexadecimal digits"},
        {"gles2 0000000000004092 0000000000000000 000008e1", "hexadecimal digits"},
        // stage count 9; a fog mode (a uniform, never in a key)
        {"gles2 0000000000004092 0000000000000000 000008e9 40000001", "more stages than the device has"},
        {"gles2 0000000000004092 0000000000000000 00000be1 40000001", "fragment flags the device never sets"},
        // colour operation 7; texture kind 3; a disabled stage in use; bits of a stage not in use
        {"gles2 0000000000004097 0000000000000000 000008e1 40000001", "stage bits the device never sets"},
        {"gles2 000000000000c092 0000000000000000 000008e1 40000001", "a texture stage the device never uses"},
        {"gles2 0000000000004090 0000000000000000 000008e1 40000001", "a texture stage the device never uses"},
        {"gles2 0000000000004092 0000000000000001 000008e1 40000001", "stage bits the device never sets"},
        // a light of a fixed kind; lighting without specular; a reflection on a stage not in use
        {"gles2 0000000000004092 0000000000000000 000008e1 40000003", "a vertex key the device never makes"},
        {"gles2 0000000000004092 0000000000000000 000000e1 40000001", "do not go together"},
        {"gles2 0000000000004092 0000000000000000 000008e1 40100001", "do not go together"},
        // a shader's program keys only its flat bit, and never adds specular
        {"gles2 0000000000004092 0000000000000000 000000e1 40000000 toon.vsh", "a vs.1.1 shader's key"},
        {"gles2 0000000000004092 0000000000000000 000008e1 00000000 toon.vsh", "a vs.1.1 shader's key"},
        {"gles2 0000000000004092 0000000000000000 000000e1 00000000 to\x01on.vsh", "a control character"},
        {good + " " + std::string(kMaxProgramListLine, 'a'), "longer than 512 characters"},
    };
    for (const Case& c : cases) {
        const ProgramList list = ReadProgramList("# a comment\n\n" + c.line + "\n");
        EXPECT_TRUE(list.programs.empty()) << c.line;
        EXPECT_EQ(list.ignored, 1) << c.line;
        EXPECT_EQ(list.problem.rfind("1 line left out (line 3: ", 0), 0u) << list.problem;
        EXPECT_NE(list.problem.find(c.reason), std::string::npos) << c.line << " -> " << list.problem;
    }
}

TEST(GLESProgramList, AListIsReadAroundWhatItCannotUse) {
    const std::string good = ProgramListLine(LitTextured());
    // Comments, blank lines and line ends of either kind; the good lines around bad ones still count.
    ProgramList list = ReadProgramList("# recorded\r\n" + good + "\r\n\t\nnonsense\n  # indented comment\ngles7 1\n" + good);
    EXPECT_EQ(list.programs.size(), 2u);
    EXPECT_EQ(list.ignored, 2);
    EXPECT_EQ(list.problem, "2 lines left out (line 4: not a program key)");

    EXPECT_TRUE(ReadProgramList("").programs.empty());
    EXPECT_TRUE(ReadProgramList("").problem.empty());
    EXPECT_EQ(ReadProgramList(std::string("\0\0\0", 3)).ignored, 1);

    // Too large a list is not read at all; too many programs are read up to the limit.
    list = ReadProgramList(good + "\n" + std::string(kMaxProgramListBytes, '#'));
    EXPECT_TRUE(list.programs.empty());
    EXPECT_NE(list.problem.find("left unread"), std::string::npos) << list.problem;
    std::string many;
    for (size_t i = 0; i < kMaxListedPrograms + 2; ++i) many += good + "\n";
    list = ReadProgramList(many);
    EXPECT_EQ(list.programs.size(), kMaxListedPrograms);
    EXPECT_EQ(list.ignored, 2);
    EXPECT_NE(list.problem.find("more than 4096 programs"), std::string::npos) << list.problem;
}

// The bundled show's list is of this version of the keys: a change to them must record it again.
TEST(GLESProgramList, TheBundledShowsListReadsWhole) {
    const char* source = std::getenv("KYREL_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "KYREL_SOURCE_DIR not set";
    std::ifstream file(std::string(source) + "/demo/gles_programs.txt", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    const ProgramList list = ReadProgramList(text.str());
    EXPECT_EQ(list.ignored, 0) << list.problem << " (record it again: kyrel --renderer gles --record-programs)";
    EXPECT_GT(list.programs.size(), 0u);
}

std::unique_ptr<CGLESDevice> OpenES() {
    auto device = std::make_unique<CGLESDevice>();
    device->SelectDriver(device->GetDriver(0));
    device->SelectDevice(&device->GetDriver(0)->devices[0]);
    device->Open(nullptr, false, 16, 16, 32);
    return device;
}

// Draws a lit quad, then one through the vs.1.1 shader in `shaderFile`.
void DrawWithBothKinds(CGLESDevice& device, const std::string& shaderFile) {
    const RenderVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0},
                                  {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 0, 0, 0},
                                  {-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1, 0, 0},
                                  {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1, 0, 0}};
    device.BeginScene();
    device.SetColorOp(0, kColorOpSelectArg1);
    device.SetColorArg1(0, kColorArgDiffuse);
    device.EnableLighting(true);
    device.Draw(kTriangleStrip, quad, 4);
    device.EnableLighting(false);
    const int handle = device.LoadVertexShader(shaderFile.c_str());
    CVertexBuffer* buffer = device.CreateVertexBuffer();
    ASSERT_TRUE(buffer->Create(true, 4, 0, false));
    auto* vertices = static_cast<RenderVertex*>(buffer->LockDiscard());
    std::copy(quad, quad + 4, vertices);
    buffer->Unlock();
    buffer->SetVertexFormat(static_cast<uint32_t>(handle));
    EXPECT_EQ(buffer->DrawRange(kTriangleStrip, 0, 4), 0);
    device.DeleteVertexBuffer(buffer);
    device.EndScene();
}

void WriteShader(const std::filesystem::path& file) {
    const auto bytes = vsasm::TransformAndColorShader();
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// A run with the list of a run before it makes every program before drawing, and its draws make none; it
// records the same list again. A listed shader is loaded with the list, or, when it cannot be yet, its
// programs are made when the show loads it.
TEST(GLESProgramList, ARecordedListLeavesTheDrawsNothingToMake) {
    const std::filesystem::path shaderFile =
        std::filesystem::temp_directory_path() / ("kyrel_list_" + std::to_string(::getpid()) + ".vso");
    WriteShader(shaderFile);
    std::string recorded;
    try {
        auto first = OpenES();
        DrawWithBothKinds(*first, shaderFile.string());
        EXPECT_EQ(first->GetProgramCount(), 2);
        ASSERT_TRUE(RecordProgramList(first.get(), &recorded));
    } catch (const std::exception& error) {
        std::filesystem::remove(shaderFile);
        GTEST_SKIP() << error.what();
    }
    EXPECT_EQ(ReadProgramList(recorded).programs.size(), 2u) << recorded;

    auto second = OpenES();
    std::vector<std::string> lines;
    SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); }, &lines);
    CompileProgramList(second.get(), recorded + "a line of another kind\n", "gles_programs.txt");
    SetLogSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Warning : OpenGL ES program list gles_programs.txt : 1 line left out (line 4: not a program key)");
    EXPECT_EQ(second->GetProgramCount(), 2);
    DrawWithBothKinds(*second, shaderFile.string());
    EXPECT_EQ(second->GetProgramCount(), 2);
    std::string again;
    ASSERT_TRUE(RecordProgramList(second.get(), &again));
    EXPECT_EQ(again, recorded);

    std::filesystem::remove(shaderFile);
    auto third = OpenES();
    CompileProgramList(third.get(), recorded, "gles_programs.txt");
    EXPECT_EQ(third->GetProgramCount(), 1);
    WriteShader(shaderFile);
    third->LoadVertexShader(shaderFile.c_str());
    EXPECT_EQ(third->GetProgramCount(), 2);
    DrawWithBothKinds(*third, shaderFile.string());
    EXPECT_EQ(third->GetProgramCount(), 2);
    std::filesystem::remove(shaderFile);
}

}  // namespace
