// The vs.1.1 assembler of kyrel-vsasm: programs read back by the engine's shader loader as written,
// and bad lines refused with their line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/vertex_shader.h"
#include "support/command_run.h"
#include "vs_assembler.h"

namespace {

// Passes the assembled bytes straight to the engine's reader, so a test checks what the loader
// understood rather than raw tokens. EXPECT is used because ASSERT compiles only in functions
// returning void. After a failure the program is still returned, so callers check the instruction
// count before indexing.
VertexShaderProgram AssembleAndRead(const std::string& source) {
    std::vector<uint8_t> bytes;
    VsAssemblyError error;
    EXPECT_TRUE(AssembleVertexShader(source, &bytes, &error)) << error.line << ": " << error.message;
    VertexShaderProgram program;
    std::string readError;
    EXPECT_TRUE(ReadVertexShader(bytes.data(), bytes.size(), &program, &readError)) << readError;
    return program;
}

}  // namespace

TEST(VertexShaderAssembler, ProgramsReadBackAsWritten) {
    // The source also exercises the looser parts of the syntax: a comment ahead of the version
    // line, a trailing comment, an upper-case mnemonic and blanks inside the brackets of a
    // constant.
    VertexShaderProgram program = AssembleAndRead(
        "; a comment line\n"
        "vs.1.1\n"
        "m4x4 oPos, v0, c0      // transform\n"
        "mov a0.x, v3.x\n"
        "mad r1.xz, -v1.yzxw, c[a0.x + 20], r2.w\n"
        "DP3 oD0.w, r1, c[ 7 ]\n"
        "mov oT3.xy, c[a0.x]\n"
        "nop\n");
    EXPECT_EQ(program.minorVersion, 1);
    // The comment and version lines add no instruction but nop does, which makes six. ASSERT stops
    // here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(program.instructions.size(), 6u);

    const ShaderInstruction& transform = program.instructions[0];
    EXPECT_EQ(transform.opcode, kOpM4x4);
    EXPECT_EQ(transform.destination.type, ShaderRegister::kRasterOut);
    EXPECT_EQ(transform.sources[1].type, ShaderRegister::kConstant);

    EXPECT_EQ(program.instructions[1].destination.type, ShaderRegister::kAddress);
    // Write masks hold one bit per lane with x lowest, so .x is 0x1 and the .xz of the mad below
    // is 1 + 4 = 0x5.
    EXPECT_EQ(program.instructions[1].destination.writeMask, 0x1);

    const ShaderInstruction& mad = program.instructions[2];
    EXPECT_EQ(mad.opcode, kOpMad);
    EXPECT_EQ(mad.destination.writeMask, 0x5);
    EXPECT_TRUE(mad.sources[0].negate);
    // Lanes are numbered x = 0, y = 1, z = 2, w = 3, so .yzxw reads back as 1, 2, 0, 3.
    EXPECT_EQ(std::vector<int>(mad.sources[0].swizzle, mad.sources[0].swizzle + 4), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_TRUE(mad.sources[1].relative);
    // For a relative operand the index holds just the fixed offset; the value of a0.x is added
    // when the shader runs.
    EXPECT_EQ(mad.sources[1].index, 20);
    // One lane given is repeated into all four.
    EXPECT_EQ(std::vector<int>(mad.sources[2].swizzle, mad.sources[2].swizzle + 4), (std::vector<int>{3, 3, 3, 3}));

    EXPECT_EQ(program.instructions[3].opcode, kOpDp3);
    EXPECT_EQ(program.instructions[3].sources[1].index, 7);
    // Brackets alone do not make an operand relative: without a0.x, c[ 7 ] is plain c7.
    EXPECT_FALSE(program.instructions[3].sources[1].relative);
    EXPECT_EQ(program.instructions[4].destination.index, 3);
    EXPECT_TRUE(program.instructions[4].sources[0].relative);
    EXPECT_EQ(program.instructions[5].opcode, kOpNop);

    std::string glsl = TranslateVertexShaderToGlsl(program);
    // The translated index is clamped to the 96 constants: with a0.x at 90, 90 + 20 = 110 reads
    // c95.
    EXPECT_NE(glsl.find("c[clamp(int(a0.x) + 20, 0, 95)]"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("(-v1.yzxw)"), std::string::npos) << glsl;
    // The mask stands on both sides of the assignment, so r1.y and r1.w keep their old values.
    EXPECT_NE(glsl.find("r1.xz = t.xz"), std::string::npos) << glsl;
}

TEST(VertexShaderAssembler, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        std::string source;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {"mov r0, v0\n", 1, "the first line must be vs.1.0 or vs.1.1"},
        {"", 0, "no vs.1.0 or vs.1.1 line"},
        {"vs.1.1\nfoo r0, v0\n", 2, "unknown instruction 'foo'"},
        {"vs.1.1\n\nmov r0\n", 3, "mov takes 2 operands, not 1"},
        {"vs.1.1\nadd r0, v0, v1, v2\n", 2, "add takes 3 operands, not 4"},
        {"vs.1.1\nmov r12, v0\n", 2, "past the last temporary register"},
        {"vs.1.1\nmov r0, c96\n", 2, "past the last constant register"},
        {"vs.1.1\nmov r0, v16\n", 2, "past the last input register"},
        {"vs.1.1\nmov oT8, v0\n", 2, "past the last texture output register"},
        {"vs.1.1\nmov v0, r0\n", 2, "cannot be written"},
        {"vs.1.1\nmov c3, r0\n", 2, "cannot be written"},
        {"vs.1.1\nmov r0, oPos\n", 2, "cannot be read"},
        {"vs.1.1\nmov r0.yx, v0\n", 2, "bad write mask"},
        {"vs.1.1\nmov r0.q, v0\n", 2, "bad write mask"},
        {"vs.1.1\nmov r0, v0.xyzwx\n", 2, "bad swizzle"},
        {"vs.1.1\nmov r0, v0.xk\n", 2, "bad swizzle"},
        {"vs.1.1\nmov r0, c[a0.x + 4\n", 2, "missing ']'"},
        {"vs.1.1\nm4x4 oPos, v0, c93\n", 2, "run past the last register"},
        {"vs.1.1\nm4x4 oPos, v0, c[a0.x]\n", 2, "cannot be addressed relatively"},
        {"vs.1.1\ndef c0, 1, 2, 3, 4\n", 2, "'def' is not taken by the shader loader"},
        {"vs.1.1\ndcl_position v0\n", 2, "is not taken by the shader loader"},
        {"vs.1.1\nmov r0, x9\n", 2, "unknown register 'x9'"},
        {"vs.1.1\nmov r0, r\n", 2, "unknown register 'r'"},
        {"vs.1.1\nmov r0, , v0\n", 2, "takes 2 operands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<uint8_t> bytes;
        VsAssemblyError error;
        // ASSERT ends the test at the first bad program that is accepted, since the error would
        // then have nothing meaningful to compare.
        ASSERT_FALSE(AssembleVertexShader(c.source, &bytes, &error));
        EXPECT_EQ(error.line, c.line);
        // The table holds fragments, so the wording around them may change without breaking the
        // test.
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(VertexShaderAssembler, ToolWritesTheFileOrNamesTheBadLineAndFails) {
    // The doubled backslashes leave \n for the shell's printf to turn into line ends. Both sources
    // land in the working directory, where the tool runs below look for them.
    ASSERT_EQ(RunCommand("printf 'vs.1.1\\nmov oPos, v0\\n' > vsasm_good.vsh && printf 'vs.1.1\\nmov oPos, v0\\nmul r0, v0\\n' > vsasm_bad.vsh"), "");
    ToolRun good = RunTool("kyrel-vsasm vsasm_good.vsh vsasm_good.vso");
    EXPECT_EQ(good.status, 0) << good.out;
    // Loading the written file through the engine covers the file as well as the bytes; the
    // version line is not counted, leaving one instruction.
    VertexShaderProgram program = LoadVertexShaderFile("vsasm_good.vso");
    ASSERT_EQ(program.instructions.size(), 1u);
    EXPECT_EQ(program.instructions[0].opcode, kOpMov);

    ToolRun bad = RunTool("kyrel-vsasm vsasm_bad.vsh vsasm_bad.vso");
    EXPECT_EQ(bad.status, 1);
    // The message starts with file and line, and the check after it expects the offending source
    // line to be shown as well.
    EXPECT_NE(bad.out.find("vsasm_bad.vsh:3: mul takes 3 operands, not 2"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("mul r0, v0"), std::string::npos) << bad.out;
    // A source that cannot be opened ends with the same status 1 as one that does not assemble.
    ToolRun missing = RunTool("kyrel-vsasm no_such_file.vsh out.vso");
    EXPECT_EQ(missing.status, 1);
}
