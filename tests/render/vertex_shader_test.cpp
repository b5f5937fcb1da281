// The vs.1.1 reader: well-formed streams translate, malformed ones are refused with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/error.h"
#include "render/recording_device.h"
#include "render/vertex_shader.h"
#include "support/vertex_shader_builder.h"

namespace {
using namespace vsasm;

// Builds shader token streams in memory, reads them into a program and checks both the decoded
// instructions and the GLSL made from them. Malformed streams must be refused with a message. The
// file tests then go through a device, which adds opening, caching by name and turning failures
// into user errors.
TEST(VertexShaderReader, ReadsAndTranslatesAProgram) {
    std::vector<uint8_t> bytes = Builder()
                                     .Comment({1, 2, 3})
                                     .Op(20, Dst(kRastOut, 0), {Src(kInput, 0), Src(kConst, 0)})
                                     .Op(4, Dst(kTemp, 1, 0x3), {Src(kInput, 1, {2, 1, 0, 3}, true), Src(kConst, 95), Src(kTemp, 0)})
                                     .Op(1, Dst(kAttrOut, 0), {Src(kConst, 4)})
                                     .End();
    VertexShaderProgram program;
    std::string error;
    ASSERT_TRUE(ReadVertexShader(bytes.data(), bytes.size(), &program, &error)) << error;
    // The comment block and the end token produce no instructions, so index 1 is the multiply-add.
    ASSERT_EQ(program.instructions.size(), 3u);
    const ShaderInstruction& mad = program.instructions[1];
    EXPECT_EQ(mad.opcode, kOpMad);
    EXPECT_EQ(mad.destination.writeMask, 0x3);
    EXPECT_TRUE(mad.sources[0].negate);
    EXPECT_EQ(mad.sources[0].swizzle[0], 2);
    std::string glsl = TranslateVertexShaderToGlsl(program);
    // The result is computed into t and then copied through the write mask, so 0x3 touches only x
    // and y. The swizzle {2, 1, 0, 3} appears as zyxw.
    EXPECT_NE(glsl.find("r1.xy = t.xy;"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("(-v1.zyxw)"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("gl_Position"), std::string::npos);
}

TEST(VertexShaderReader, RefusesMalformedStreams) {
    auto valid = TransformAndColorShader();
    auto pixelShader = valid;
    // Tokens are stored low byte first, so byte 2 turns the upper half from 0xFFFE into 0xFFFF.
    pixelShader[2] = 0xFF;  // ps.1.1 version token 0xFFFF0101
    // Each row breaks one rule. Temporaries end at 11 and constants at 95, so 12 and 96 are the
    // first bad indices. A four-row matrix at constant 94 would need 94 to 97. Nine bytes are two
    // tokens and a stray byte, and the long comment announces 100 tokens with none following.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not whole tokens", std::vector<uint8_t>(valid.begin(), valid.begin() + 9)},
        {"pixel shader version", pixelShader},
        {"no end token", std::vector<uint8_t>(valid.begin(), valid.end() - 4)},
        {"cut instruction", Builder().Raw(20).Raw(Dst(kRastOut, 0)).Bytes()},
        {"unknown opcode", Builder().Op(99, Dst(kTemp, 0), {}).End()},
        {"temp out of range", Builder().Op(1, Dst(kTemp, 12), {Src(kInput, 0)}).End()},
        {"constant out of range", Builder().Op(1, Dst(kTemp, 0), {Src(kConst, 96)}).End()},
        {"write to an input", Builder().Op(1, Dst(kInput, 0), {Src(kInput, 1)}).End()},
        {"read an output", Builder().Op(1, Dst(kTemp, 0), {Src(kRastOut, 0)}).End()},
        {"register type 7", Builder().Op(1, Dst(kTemp, 0), {Src(kInput, 0) | 0x70000000u}).End()},
        {"comment past the end", Builder().Raw(0xFFFEu | (100u << 16)).Bytes()},
        {"matrix reaching past the constants", Builder().Op(20, Dst(kRastOut, 0), {Src(kInput, 0), Src(kConst, 94)}).End()},
    };
    for (const Case& c : cases) {
        // Fresh objects for each row keep an earlier message from satisfying the check that an
        // error was given.
        VertexShaderProgram program;
        std::string error;
        EXPECT_FALSE(ReadVertexShader(c.bytes.data(), c.bytes.size(), &program, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

class ShaderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs at the same time out of each other's files.
        m_directory = std::filesystem::temp_directory_path() / ("kyrel_vs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = (m_directory / name).string();
        FILE* file = std::fopen(path.c_str(), "wb");
        // An empty list still creates the file, with length zero, which the empty shader case
        // relies on.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }
    std::filesystem::path m_directory;
};

TEST_F(ShaderFiles, CachedByNameAndErrorsAreMessages) {
    CRecordingDevice device;
    std::string good = Write("good.vso", TransformAndColorShader());
    int handle = device.LoadVertexShader(good.c_str());
    EXPECT_EQ(device.LoadVertexShader(good.c_str()), handle);
    // The second load returned the same handle without reading the file again.
    EXPECT_EQ(device.GetShaderFileReads(), 1);

    auto expectMessage = [&](const std::string& path, const std::string& message) {
        try {
            device.LoadVertexShader(path.c_str());
            ADD_FAILURE() << "no error for " << path;
        } catch (const CUserException& error) {
            EXPECT_EQ(error.GetMessage(), message);
        }
    };
    std::string missing = (m_directory / "missing.vso").string();
    expectMessage(missing, "VertexShader : Failed to open file " + missing);
    std::string empty = Write("empty.vso", {});
    // An empty file opens, so it gets a different message from a missing one.
    expectMessage(empty, "Failed to allocate memory to load shader " + empty);
    // Eight bytes make two whole tokens, but the first is no version token. The message ends with
    // the text for an invalid call.
    std::string corrupt = Write("corrupt.vso", {1, 2, 3, 4, 5, 6, 7, 8});
    expectMessage(corrupt, "Failed to create shader " + corrupt +
                               " (The method call is invalid. For example, a method's parameter may have an invalid value. )");
}

}  // namespace
