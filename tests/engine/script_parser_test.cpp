// The script language: statement splitter, preprocessor (comments, DEFINE, INCLUDE, continuation) and blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/user_exception.h"
#include "engine/part.h"
#include "engine/script_event.h"
#include "engine/script_parser.h"
#include "engine/timeline.h"
#include "resources/file.h"
#include "support/pak_builder.h"
#include "support/script_builder.h"

namespace {

// When found is false, key and value are placeholders that the test does not compare.
struct SplitCase {
    const char* line;
    bool found;
    const char* key;
    const char* value;
};

// A statement needs a separator after its key: "END;" and "END " count, "END" alone does not.
// Outside quotes a semicolon ends the value and surrounding parentheses are dropped; inside quotes
// both stay, while spaces at the ends are trimmed. A run of separators counts as one, so "Key ;;
// value" still gives "value".
TEST(StatementSplitter, SplitsKeyAndValue) {
    const SplitCase cases[] = {
        {"Texture \"pic one.png\";\r", true, "Texture", "pic one.png"},
        {"Pos (1;2);\r", true, "Pos", "1;2"},
        {"TIME 12.5 {\r", true, "TIME", "12.5"},
        {"END\r", false, "", ""},
        {"END;\r", true, "END", ""},
        {"END \r", true, "END", ""},
        {"PARTEND ;\r", true, "PARTEND", ""},
        {"Text \"a;b\";\r", true, "Text", "a;b"},
        {"Text a;b;\r", true, "Text", "a"},
        {"Text \"  inner  spaces  \";\r", true, "Text", "inner  spaces"},
        {"Text \"quoted\" dropped;\r", true, "Text", "quoted"},
        {"Pos \"(1)\";\r", true, "Pos", "(1)"},
        {"  ;\tKey\tvalue ;\r", true, "Key", "value"},
        {"A/B\r", true, "A", "B"},
        {"A//B\r", false, "", ""},
        {"}\r", false, "", ""},
        {"Ab}c d\r", false, "", ""},
        {"\r", false, "", ""},
        {"Key ;;  value\r", true, "Key", "value"},
    };
    for (const SplitCase& c : cases) {
        // Filled with junk first, so an empty result such as the value of "END;" must really be
        // written by the splitter.
        std::string key = "stale", value = "stale";
        bool found = CScriptParser::SplitStatement(c.line, key, value);
        EXPECT_EQ(found, c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

// Keeps the timeline and the parser of the last script, so a test can look at the parsed parts and
// the final define table. Another Parse replaces both, and references taken into the old timeline
// are then no longer valid.
class ScriptParserTest : public ::testing::Test {
protected:
    // Parses `text` as script.txt; the parser's define table stays readable.
    CTimeline& Parse(const std::string& text) {
        m_folder.Write("script.txt", text);
        m_timeline = std::make_unique<CTimeline>(nullptr);
        m_parser = std::make_unique<CScriptParser>(m_timeline.get());
        m_parser->Parse("script.txt");
        return *m_timeline;
    }
    // Looking up with at() makes an undefined name throw, so the test fails instead of reading a
    // made-up 0.
    float Define(const std::string& name) const { return m_parser->GetDefines().at(name); }
    const CPart& PartAt(size_t index) const { return *m_timeline->GetParts().at(index); }
    const TimeBlock& Block(size_t index) const { return PartAt(0).GetTimeBlocks().at(index); }
    const ScriptEvent& Event(size_t block, size_t event = 0) const { return Block(block).events.at(event); }
    std::string ParamOf(const std::string& body) {
        Parse("PART {\nTIME 0 {\nCREATE X {\n" + body + "\n}\n}\n}\n");
        const auto& params = Event(0).params;
        return params.empty() ? std::string("<none>") : params[0].value;
    }
    // Returns a text of its own when nothing was thrown, so a script that is wrongly accepted
    // shows up plainly in the failed comparison.
    std::string ErrorOf(const std::string& text) {
        try {
            Parse(text);
        } catch (const CUserException& error) {
            return error.GetMessage();
        }
        return "<no error>";
    }

    ScriptFolder m_folder;
    std::unique_ptr<CTimeline> m_timeline;
    std::unique_ptr<CScriptParser> m_parser;
};

TEST_F(ScriptParserTest, ShowScriptFillsPartsTimeBlocksAndEvents) {
    // T is changed by each TIME line that uses it: 0 + 12.5 gives 12.5 for the second block, and 4
    // more gives 16.5 for the third. The define table keeps that last value.
    CTimeline& timeline = Parse(
        "DEFINE T = 0\n"
        "SHOWTIME Yes;\n"
        "PART {\n"
        "  MUSICSTREAM \"music.mp3\";\n"
        "  TIME -1 {\n"
        "    CREATE GFXLayer {\n"
        "      NAME back;\n"
        "      Texture \"sky.jpg\";\n"
        "    }\n"
        "  }\n"
        "  TIME T+=12.5 {\n"
        "    UPDATE back {\n"
        "      MOVE Bottom;\n"
        "    }\n"
        "    DESC \"the title\";\n"
        "  }\n"
        "  TIME T+=4 {\n"
        "    PARTEND ;\n"
        "  }\n"
        "}\n");
    EXPECT_FLOAT_EQ(Define("T"), 16.5f);
    EXPECT_TRUE(timeline.GetShowTime());
    EXPECT_FALSE(timeline.GetShowFps());
    ASSERT_EQ(timeline.GetParts().size(), 1u);
    EXPECT_EQ(PartAt(0).GetMusicStreamFile(), "music.mp3");
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 3u);

    EXPECT_FLOAT_EQ(Block(0).time, -1.0f);
    ASSERT_EQ(Block(0).events.size(), 1u);
    const ScriptEvent& create = Event(0);
    EXPECT_EQ(create.op, EventOp::Create);
    EXPECT_EQ(create.name, "GFXLayer");
    // In a CREATE block NAME fills userName and is not stored as a parameter, which is why only
    // Texture is left in params.
    EXPECT_EQ(create.userName, "back");
    // The location is the line of the CREATE itself, counted from 1.
    EXPECT_EQ(create.location, "script.txt(6)");
    ASSERT_EQ(create.params.size(), 1u);
    EXPECT_EQ(create.params[0].name, "Texture");
    EXPECT_EQ(create.params[0].value, "sky.jpg");

    EXPECT_FLOAT_EQ(Block(1).time, 12.5f);
    // DESC belongs to the time block and adds no event.
    EXPECT_EQ(Block(1).description, "the title");
    EXPECT_EQ(Event(1).op, EventOp::Update);
    EXPECT_EQ(Event(1).name, "back");
    EXPECT_EQ(Event(1).move, kMoveBottom);

    EXPECT_FLOAT_EQ(Block(2).time, 16.5f);
    ASSERT_EQ(Block(2).events.size(), 1u);
    EXPECT_EQ(Event(2).op, EventOp::PartEnd);
}

TEST_F(ScriptParserTest, OnlyOneStatementIsReadPerLine) {
    Parse("PART {\nTIME 1 {\nCREATE A {\n}\n}\nTIME 2 { PARTEND ; }\n}\nSHOWFPS Yes;\n");
    // The PARTEND after "{" is not read; the "}" of the PART closes the TIME block instead, so the PART
    // stays open and the SHOWFPS after it is a part-level line, ignored.
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 2u);
    EXPECT_TRUE(Block(1).events.empty());
    EXPECT_FALSE(m_timeline->GetShowFps());
}

TEST_F(ScriptParserTest, DefineCountersRunInTextOrder) {
    // The counters are worked out in the order of the text: T becomes 10, then 15, and X stays 7.
    // The blocks are then ordered by time, so the one written last, at 7, comes first.
    Parse("DEFINE T = 0\nDEFINE X = 7\nPART {\nTIME T+=10 {\n}\nTIME T+=5 {\n}\nTIME X/=0 {\n}\n}\n");
    EXPECT_FLOAT_EQ(Define("T"), 15.0f);
    EXPECT_FLOAT_EQ(Define("X"), 7.0f);  // division by 0 divides by 1
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 3u);
    EXPECT_FLOAT_EQ(Block(0).time, 7.0f);
    EXPECT_FLOAT_EQ(Block(1).time, 10.0f);
    EXPECT_FLOAT_EQ(Block(2).time, 15.0f);
}

TEST_F(ScriptParserTest, DefineSubstitutesValuesThatStartWithADefinedName) {
    // With A = 2 and B = 3, a value is worked out only if it begins with a defined name and has no
    // spaces: "A+B" gives 5.000, while "1+A" and "A * 3" stay as text. Results are written with
    // three decimals, and a division by 0 divides by 1, so "A/0" gives 2.000.
    struct Case {
        const char* body;
        const char* value;
    } cases[] = {
        {"StartTime A*3;", "6.000"},
        {"StartTime A * 3;", "A * 3"},
        {"StartTime A;", "2.000"},
        {"Texture \"A\";", "2.000"},  // a text that equals a constant is replaced too
        {"StartTime A+B;", "5.000"},
        {"StartTime B-A;", "1.000"},
        {"StartTime 1+A;", "1+A"},
        {"StartTime Unknown+1;", "Unknown+1"},
        {"StartTime A/0;", "2.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParamOf(std::string("DEFINE A = 2\nDEFINE B = A+1\n") + c.body), c.value) << c.body;
    }
}

TEST_F(ScriptParserTest, DefineIsCollectedBeforeUseAndIncludedFilesSeeOuterDefines) {
    // The included file uses OUTER, which is defined only on the last line of the script that
    // includes it.
    m_folder.Write("inner.txt", "DEFINE LOCAL = 100\nTIME OUTER {\n}\n");
    // N is used two lines into the script but defined after the PART, so the defines must be
    // gathered before any TIME is worked out.
    Parse("PART {\nTIME N {\n}\nINCLUDE \"inner.txt\"\nValue LOCAL;\n}\nDEFINE N = 3\nDEFINE OUTER = 4\n");
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 2u);
    EXPECT_FLOAT_EQ(Block(0).time, 3.0f);
    EXPECT_FLOAT_EQ(Block(1).time, 4.0f);
    // A define from an included file ends up in the same table as those of the main script.
    EXPECT_FLOAT_EQ(Define("LOCAL"), 100.0f);
}

TEST_F(ScriptParserTest, CommentsRespectQuotes) {
    EXPECT_EQ(ParamOf("Text \"a//b\";"), "a//b");
    EXPECT_EQ(ParamOf("Text x//y;"), "x");
    EXPECT_EQ(ParamOf("Text x/y;"), "x/y");
    // A block comment is cut out with nothing put in its place, so the text on both sides joins
    // up.
    EXPECT_EQ(ParamOf("Text a/* gone */b;"), "ab");
    // The line end inside the comment goes with it and does not end the statement. The two spaces
    // that stood around the comment remain.
    EXPECT_EQ(ParamOf("Text a /* spans\nlines */ b;"), "a  b");
    // The commented line gives no parameter at all, so the first one found is Other.
    EXPECT_EQ(ParamOf("// Text a;\nOther b;"), "b");
}

TEST_F(ScriptParserTest, ContinuedLineIsOneStatement) {
    // The "&" joins the "2" of the next line to the value of A, which then ends at the line end,
    // so B starts a statement of its own.
    Parse("PART {\nTIME 0 {\nCREATE X {\nA 1 &\n2\nB 3;\n}\n}\n}\n");
    const auto& params = Event(0).params;
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].name, "A");
    EXPECT_EQ(params[0].value.front(), '1');
    EXPECT_EQ(params[0].value.back(), '2');
    // The first character after the "1" that is not a space must be the last one. This allows any
    // number of spaces at the join but nothing else.
    EXPECT_EQ(params[0].value.find_first_not_of(' ', 1), params[0].value.size() - 1);
    EXPECT_EQ(params[1].name, "B");
    // Inside quotes "&" is plain text. This call parses a new script and replaces the timeline, so
    // params must not be used from here on.
    EXPECT_EQ(ParamOf("Text \"a&b\";"), "a&b");
    // A quote in the part a continuation blanks opens nothing.
    Parse("PART {\nTIME 0 {\nCREATE X {\nA 1 & \"\n2;\nB \"3\";\n}\n}\n}\n");
    ASSERT_EQ(Event(0).params.size(), 2u);
    EXPECT_EQ(Event(0).params[0].value.back(), '2');
    EXPECT_EQ(Event(0).params[1].value, "3");
}

TEST_F(ScriptParserTest, EndNeedsASeparator) {
    // The three blocks differ only in what follows END. Directly before the line end it is no
    // statement and leaves the block without events; a semicolon or a space makes it one.
    Parse("PART {\nTIME 1 {\nEND\n}\nTIME 2 {\nEND;\n}\nTIME 3 {\nEND \n}\n}\n");
    EXPECT_TRUE(Block(0).events.empty());
    ASSERT_EQ(Block(1).events.size(), 1u);
    EXPECT_EQ(Event(1).op, EventOp::End);
    EXPECT_EQ(Event(2).op, EventOp::End);
}

TEST_F(ScriptParserTest, ObjectBlocksNestAndKeepScriptOrder) {
    // UPDATE Other has no "{" and still opens a block, which the next "}" closes. The three outer
    // events share one time block, so their order can only come from the script.
    Parse(
        "PART {\n"
        "TIME 3 {\n"
        "CREATE MDLPlayer {\n"
        "  NAME scene;\n"
        "  INSERT Bottom;\n"
        "  MDLFile a.mdl;\n"
        "  CREATE Particles {\n"
        "    Count 10;\n"
        "    Count 20;\n"
        "  }\n"
        "  UPDATE Other\n"
        "    RESTART Yes;\n"
        "  }\n"
        "}\n"
        "UPDATE scene {\n"
        "  NAME kept;\n"
        "  RESTART Yes;\n"
        "  MOVE Top;\n"
        "}\n"
        "DELETE scene {\n"
        "  NAME gone;\n"
        "  CREATE NotNested;\n"
        "}\n"
        "}\n"
        "}\n");
    ASSERT_EQ(Block(0).events.size(), 3u);
    const ScriptEvent& create = Event(0, 0);
    EXPECT_EQ(create.userName, "scene");
    EXPECT_EQ(create.insertAtBottom, 1);
    ASSERT_EQ(create.children.size(), 2u);
    EXPECT_EQ(create.children[0].name, "Particles");
    EXPECT_EQ(create.children[0].location, "script.txt(7)");
    // A repeated parameter is kept each time in script order: 10 first, then 20.
    ASSERT_EQ(create.children[0].params.size(), 2u);
    EXPECT_EQ(create.children[0].params[1].value, "20");
    EXPECT_EQ(create.children[1].op, EventOp::Update);
    EXPECT_EQ(create.children[1].restart, 1);

    const ScriptEvent& update = Event(0, 1);
    EXPECT_EQ(update.move, kMoveTop);
    EXPECT_EQ(update.restart, 1);
    ASSERT_EQ(update.params.size(), 1u);  // NAME is a parameter of an UPDATE
    EXPECT_EQ(update.params[0].name, "NAME");

    const ScriptEvent& remove = Event(0, 2);
    // In a DELETE block NAME sets the user name, unlike in an UPDATE, and takes the place of the
    // "scene" given on the DELETE line.
    EXPECT_EQ(remove.userName, "gone");
    ASSERT_EQ(remove.params.size(), 1u);
    // A CREATE inside a DELETE block does not nest; it is stored like any other parameter.
    EXPECT_EQ(remove.params[0].name, "CREATE");
}

TEST_F(ScriptParserTest, IncludeWorksToAnyDepthWithLocationsInTheIncludedFile) {
    m_folder.Write("one.txt", "INCLUDE two.txt\n");
    m_folder.Write("two.txt", "// second level\nTIME 5 {\n  DELETE x;\n  CREATE Deep {\n  }\n}\n");
    Parse("PART {\n  INCLUDE \"one.txt\"\n}\n");
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 1u);
    // Lines are counted within two.txt itself, comment line included, and not in the script that
    // started the chain.
    EXPECT_EQ(Event(0).location, "two.txt(4)");
}

TEST_F(ScriptParserTest, FailuresGiveClearMessages) {
    EXPECT_EQ(ErrorOf("INCLUDE missing.txt\n"), "ScriptParser : Unable to open file [missing.txt]");
    // The file includes itself, so only the limit on nesting ends the parse.
    m_folder.Write("self.txt", "INCLUDE self.txt\n");
    std::string self = ErrorOf("INCLUDE self.txt\n");
    EXPECT_NE(self.find("Too many nested INCLUDE files"), std::string::npos) << self;
    EXPECT_NE(self.find("self.txt(1)"), std::string::npos) << self;
    std::string time = ErrorOf("PART {\nTIME soon {\n}\n}\n");
    // A TIME that is no number is refused, with the line it stands on, and not taken as 0.
    EXPECT_EQ(time, "ScriptParser : Invalid TIME value [soon] near script.txt(2)");

    std::string deep = "PART {\nTIME 1 {\nCREATE A {\n";
    // None of these blocks is closed, so each CREATE goes one level deeper. The parser has to stop
    // at its limit of 64 with a message, however much text follows.
    for (int i = 0; i < 100000; ++i) deep += "CREATE B\n";
    std::string nested = ErrorOf(deep);
    EXPECT_EQ(nested.rfind("ScriptParser : Blocks nested deeper than 64 levels near script.txt(", 0), 0u) << nested;

    m_timeline = std::make_unique<CTimeline>(nullptr);
    // Calls the parser directly to show that a missing main script gives the same message as a
    // missing INCLUDE.
    CScriptParser parser(m_timeline.get());
    try {
        parser.Parse("nothing.txt");
        FAIL();
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(), "ScriptParser : Unable to open file [nothing.txt]");
    }

    // the missing file may have been inside an archive that was left out
    ResetFileSystem();
    // These bytes are no archive, so show.pak is left out, and the message about the missing file
    // has to say why.
    m_folder.Write("show.pak", "not an archive");
    EXPECT_EQ(ErrorOf("INCLUDE parts.txt\n"),
              "ScriptParser : Unable to open file [parts.txt] Pak archive [show.pak] was left out: not a pak archive.");
}

// A NUL byte is refused with the file and line it is on; an INCLUDE without a name is a file that cannot be
// opened, not a line to skip.
TEST_F(ScriptParserTest, NulBytesAndNamelessIncludesAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Passed as a plain C string, the text would end
    // at the NUL and the byte under test would never reach the file.
    m_folder.Write("inner.txt", "// fine\nTexture \"a\0b\";\n"s);
    // The cases put the NUL inside quotes, at the end of a comment, after the last line end and in
    // an included file, so no stage may drop it unseen. The last two give INCLUDE an empty name,
    // once in quotes and once as a bare semicolon.
    const struct {
        std::string script;
        const char* message;
    } kCases[] = {
        {"PART {\nTIME 1 {\nCREATE X {\nTexture \"a\0b.png\";\n}\n}\n}\n"s,
         "ScriptParser : NUL byte in the script text at script.txt(4)"},
        {"// a comment\0\nPART {\n}\n"s, "ScriptParser : NUL byte in the script text at script.txt(1)"},
        {"PART {\n}\n\0"s, "ScriptParser : NUL byte in the script text at script.txt(3)"},
        {"PART {\nINCLUDE inner.txt\n}\n"s, "ScriptParser : NUL byte in the script text at inner.txt(2)"},
        {"INCLUDE \"\"\nPART {\n}\n"s, "ScriptParser : Unable to open file []"},
        {"PART {\n  INCLUDE ;\n}\n"s, "ScriptParser : Unable to open file []"},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.message);
        EXPECT_EQ(ErrorOf(testCase.script), testCase.message);
    }
}

// A line longer than any line buffer is one statement, and the lines after it keep their numbers.
TEST_F(ScriptParserTest, LongLinesAreReadWhole) {
    // 70000 characters exceed 65536, so a 64 KB line buffer or a 16-bit length would show up here.
    const std::string longText(70000, 'x');
    Parse("PART {\nTIME 1 {\nCREATE " + longText + " {\nTexture \"" + longText + ".png\";\n}\nCREATE After {\n}\n}\n}\n");
    ASSERT_EQ(Block(0).events.size(), 2u);
    EXPECT_EQ(Event(0, 0).name, longText);
    ASSERT_EQ(Event(0, 0).params.size(), 1u);
    EXPECT_EQ(Event(0, 0).params[0].value, longText + ".png");
    EXPECT_EQ(Event(0, 1).name, "After");
    EXPECT_EQ(Event(0, 1).location, "script.txt(6)");
}

TEST_F(ScriptParserTest, IncludedTextIsBoundedInAll) {
    // Each level includes the next twice: 2^30 copies of the last file unless the total is bounded.
    CTimeline timeline(nullptr);
    CScriptParser parser(&timeline);
    // 1 << 20 bytes are the 1024 KB named in the message.
    parser.SetMaxTextSize(size_t{1} << 20);
    // Makes up the files in memory from their names: f0 to f29 each include the next one twice,
    // and f30 holds 65536 characters and a line end. Sixteen copies of f30 make 1048592 bytes,
    // just over the limit of 1048576, so the parse has to stop after a tiny part of the whole
    // tree.
    parser.SetFileReader([](const std::string& path, std::string& bytes) {
        int level = std::stoi(path.substr(1));
        bytes = level == 30 ? std::string(1 << 16, 'x') + "\n"
                            : "INCLUDE f" + std::to_string(level + 1) + "\nINCLUDE f" + std::to_string(level + 1) + "\n";
        // Returning true reports the file as found and read.
        return true;
    });
    try {
        parser.Parse("f0");
        FAIL();
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage().rfind("ScriptParser : Script and INCLUDE files larger than 1024 KB in all", 0), 0u)
            << error.GetMessage();
    }
}

// SEARCHPAK_FIRST acts on what the show reads after its script: the script's INCLUDE files are looked for as
// they were when parsing began, although each is read only when the parser reaches it.
TEST_F(ScriptParserTest, IncludedFilesAreFoundAsWhenParsingBegan) {
    // The loose file and the archive hold the same name with different times, so the time of the
    // block tells which one was read: 1 for the folder, 2 for the archive.
    m_folder.Write("inner.txt", "TIME 1 {\n}\n");
    ASSERT_TRUE(PakBuilder().Add("inner.txt", std::string("TIME 2 {\n}\n")).WriteTo(m_folder.Path() + "/show.pak"));
    for (bool pakFirstBefore : {false, true}) {
        SCOPED_TRACE(pakFirstBefore);
        // Each round starts from a fresh file system, so nothing from the other search order
        // carries over.
        ResetFileSystem();
        SetPakFirst(pakFirstBefore);
        Parse("SEARCHPAK_FIRST Yes;\nPART {\nINCLUDE inner.txt\n}\n");
        // The flag is saved and switched back before any check, because a failed ASSERT leaves the
        // test at once and would hand the changed search order to later tests.
        const bool pakFirstAfter = IsPakFirst();
        SetPakFirst(false);
        EXPECT_TRUE(pakFirstAfter);
        ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 1u);
        // The script switches the archive on in both rounds, yet the INCLUDE follows the setting
        // from before the parse.
        EXPECT_FLOAT_EQ(Block(0).time, pakFirstBefore ? 2.0f : 1.0f);
    }
    ResetFileSystem();
}

TEST_F(ScriptParserTest, WordsHoldingKeywordsAreLeftAlone) {
    // UNDEFINED contains DEFINE, and INCLUDED begins with INCLUDE; a plain text search for the
    // keywords would damage both values.
    EXPECT_EQ(ParamOf("Texture \"UNDEFINED.png\";"), "UNDEFINED.png");
    EXPECT_EQ(ParamOf("Texture INCLUDED.png;"), "INCLUDED.png");
}

TEST_F(ScriptParserTest, UnclosedBlocksKeepWhatWasRead) {
    // The text ends inside three open blocks. What was read up to there, down to the single
    // parameter, must reach the timeline.
    Parse("PART {\nTIME 1 {\nCREATE A {\nX 1;\n");
    ASSERT_EQ(m_timeline->GetParts().size(), 1u);
    ASSERT_EQ(PartAt(0).GetTimeBlocks().size(), 1u);
    EXPECT_EQ(Event(0).params.size(), 1u);
    Parse("PART {\nTIME 1 { /* never closed\n}\n}\n");
    // Either result is accepted, no block or a block without events. The order of the two checks
    // matters: Block(0) would throw if there were no blocks.
    EXPECT_TRUE(PartAt(0).GetTimeBlocks().empty() || Block(0).events.empty());
}

TEST_F(ScriptParserTest, LastLineWithoutLineEndAndTopLevelFlags) {
    // The flags match "Yes" exactly, so "yes" leaves SOUNDBARS off. One line ends in CR LF among
    // plain LF lines, and SHOWTIME stands after the PART with no line end at all; both must still
    // be read.
    Parse("SHOWFPS Yes;\nSOUNDBARS yes;\nTIMESTRETCH Yes;\r\nLOGSCRIPT No;\nPART {\n}\nSHOWTIME Yes;");
    EXPECT_TRUE(m_timeline->GetShowFps());
    EXPECT_FALSE(m_timeline->GetSoundBars());
    EXPECT_TRUE(m_timeline->GetTimeStretch());
    EXPECT_FALSE(m_timeline->GetWriteScriptLog());
    EXPECT_TRUE(m_timeline->GetShowTime());
}

TEST_F(ScriptParserTest, PartSettings) {
    // LOADINGANIM is quoted because its value holds a semicolon, which would otherwise end the
    // statement. The commas in LOADINGIMG need no quotes.
    Parse(
        "PART {\nSHOWDESC Yes;\nLOADINGIMG back.png,0.5,0.5;\nLOADINGANIM \"a.png,0,0,0.1,0.1;b.png,0,0,0.1,0.1\";\n"
        "MODSTREAM tune.xm;\nNEXTLOAD_SAMPLE wait.wav;\n}\n");
    const CPart& part = PartAt(0);
    EXPECT_TRUE(part.GetShowDescriptions());
    EXPECT_EQ(part.GetLoadingImage(), "back.png,0.5,0.5");
    EXPECT_EQ(part.GetLoadingAnimation(), "a.png,0,0,0.1,0.1;b.png,0,0,0.1,0.1");
    EXPECT_EQ(part.GetModuleMusicFile(), "tune.xm");
    EXPECT_EQ(part.GetNextLoadSampleFile(), "wait.wav");
}

// A long chain of defined names neither recurses per term nor rescans the value per term.
TEST_F(ScriptParserTest, LongDefineChainEvaluates) {
    // One A and 20000 more make 20001 terms of 1 each. Work that grew with the square of the
    // length, or one call deeper per term, would show here as a very slow run or a stack overflow.
    std::string chain = "A";
    for (int i = 0; i < 20000; ++i) chain += "+A";
    EXPECT_EQ(ParamOf("DEFINE A = 1\nValue " + chain + ";"), "20001.000");
}

TEST(LocationFromTag, WithAndWithoutLineNumber) {
    EXPECT_EQ(LocationFromTag("dir/show.txt|12"), "dir/show.txt(12)");
    EXPECT_EQ(LocationFromTag("show.txt"), "show.txt(N/A)");
    // A bar with nothing after it counts as having no line number, the same as a tag without a
    // bar.
    EXPECT_EQ(LocationFromTag("show.txt|"), "show.txt(N/A)");
}

}  // namespace
