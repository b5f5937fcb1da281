// ScriptLog.html: parts, time blocks, events with parameters and nested events, values escaped.
#include <gtest/gtest.h>

#include <string>

#include "engine/script_log.h"
#include "engine/timeline.h"
#include "resources/xml_document.h"
#include "support/script_builder.h"

namespace {

// Runs scripts through a real timeline, so the log is checked on what the parser made of the text
// and not on events built by hand.
class ScriptLogTest : public ::testing::Test {
protected:
    std::string LogOf(const std::string& script) {
        m_folder.Write("show.txt", script);
        CTimeline timeline(nullptr);
        timeline.LoadScript("show.txt");
        return BuildScriptLog(timeline);
    }
    // Drops line ends and tabs so that expected elements match however the log is indented. Tabs
    // inside values go as well, so a test that cares about them has to search the unsqueezed log.
    static std::string Squeeze(std::string text) {
        std::string out;
        for (char c : text) {
            if (c != '\n' && c != '\r' && c != '\t') out += c;
        }
        return out;
    }
    ScriptFolder m_folder;
};

TEST_F(ScriptLogTest, WritesEventsParametersAndNestedEvents) {
    // T starts at 1, so T+=2.5 puts the second block at 3.500. The File value holds a "<" that
    // would break the markup if it were written as it is.
    std::string log = Squeeze(LogOf(
        "DEFINE T = 1\nPART {\nTIME -1 {\nCREATE GFXLayer {\nNAME back;\nTexture \"sky.jpg\";\n}\n}\n"
        "TIME T+=2.5 {\nCREATE MDLPlayer {\nFile \"a<b\\\"c\";\nCREATE Particles {\nCount 3;\n}\n}\nPARTEND ;\n}\n}\n"));
    EXPECT_NE(log.find("<Script>"), std::string::npos) << log;
    EXPECT_NE(log.find("<Object>"), std::string::npos);
    EXPECT_NE(log.find("<TimeBlock Time=\"-1.000\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<Layer Op=\"Create\" UserId=\"back\" Name=\"GFXLayer\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<Param Name=\"Texture\" Val=\"sky.jpg\"/>"), std::string::npos) << log;
    EXPECT_NE(log.find("<TimeBlock Time=\"3.500\">"), std::string::npos) << log;
    // The PARTEND event has no name and no user name; it appears as an element with both left
    // empty and no Op.
    EXPECT_NE(log.find("<Layer UserId=\"\" Name=\"\"/>"), std::string::npos) << log;
    // Parameters come before the nested events.
    size_t param = log.find("Val=\"a&lt;b");
    size_t nested = log.find("Name=\"Particles\"");
    ASSERT_NE(param, std::string::npos) << log;
    ASSERT_NE(nested, std::string::npos);
    EXPECT_LT(param, nested);
    EXPECT_EQ(log.find("a<b"), std::string::npos);
}

// Control characters cannot stand in XML, not even as references: the log shows them and stays readable.
TEST_F(ScriptLogTest, ControlCharactersAreShownAndTheLogStaysReadable) {
    // Each hex escape stops before the next character, as neither ";" nor "y" is a hex digit, so
    // the script really holds the bytes 0x01 and 0x1F.
    std::string log = LogOf("PART {\nTIME 1 {\nCREATE GFXLayer {\nNAME a\x01;\nText \"x\x1fy\tz\";\n}\n}\n}\n");
    EXPECT_NE(log.find("UserId=\"a\\x01\""), std::string::npos) << log;
    // The control byte becomes four visible characters, with capital hex digits. The tab stays as
    // it is, because XML allows it.
    EXPECT_NE(log.find("Val=\"x\\x1Fy\tz\""), std::string::npos) << log;
    // Reading the log back with the XML parser checks the document as a whole, which searching for
    // single pieces cannot do.
    auto document = AdvXMLParser::Parse(log.data(), log.size());
    EXPECT_EQ(document->GetRoot().GetName(), "Script");
}

TEST_F(ScriptLogTest, LogScriptYesWritesTheFile) {
    m_folder.Write("show.txt", "LOGSCRIPT Yes;\nPART {\nTIME 1 {\nEND ;\n}\n}\n");
    CTimeline timeline(nullptr);
    timeline.LoadScript("show.txt");
    // LoadScript has already written the file by now, and its content must equal a log built
    // afresh from the same timeline.
    EXPECT_EQ(m_folder.Read("ScriptLog.html"), BuildScriptLog(timeline));
    EXPECT_NE(m_folder.Read("ScriptLog.html").find("Time=\"1.000\""), std::string::npos);
}

}  // namespace

#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "engine/script_inspect.h"
#include "engine_fixture.h"

namespace {

TEST_F(ScriptLogTest, InspectGivesTheLogOrThePlayersMessage) {
    CLayerFactory::Get().Register("TestLayer", CLayerFactory::Row<CTestLayer>());
    std::string output;
    m_folder.Write("good.txt", "PART {\nTIME 1 {\nCREATE TestLayer {\nNAME a;\n}\n}\n}\n");
    EXPECT_TRUE(InspectScript("good.txt", output));
    EXPECT_NE(output.find("Name=\"TestLayer\""), std::string::npos) << output;

    m_folder.Write("typo.txt", "PART {\nTIME 1 {\n\nCREATE TestLayr {\n}\n}\n}\n");
    EXPECT_FALSE(InspectScript("typo.txt", output));
    // The output still held the log of the good script before this call. Finding the message at
    // position 0 shows that the text is replaced and not appended to.
    EXPECT_EQ(output.rfind("typo.txt(4): Could not find LayerEffect [TestLayr].\r\n Available are : \r\n", 0), 0u) << output;

    EXPECT_FALSE(InspectScript("missing.txt", output));
    // There is no line to point at when the script itself cannot be opened, so this message has no
    // location in front.
    EXPECT_EQ(output, "ScriptParser : Unable to open file [missing.txt]");
    // A script with only a flag parses without error but gives no PART, and inspection refuses it
    // for that.
    m_folder.Write("empty.txt", "SHOWFPS Yes;\n");
    EXPECT_FALSE(InspectScript("empty.txt", output));
    EXPECT_EQ(output, "Nothing to be done... check for some missing PART block.");
}

}  // namespace

namespace {

// Layers other than the scene player ignore the events nested in their blocks, so inspection must not
// refuse a name there that no factory knows; a scene player's own nested CREATE names a modifier.
TEST_F(ScriptLogTest, InspectChecksNestedEventsOnlyWhereThePlayerRunsThem) {
    CLayerFactory::Get().Register("TestLayer", CLayerFactory::Row<CTestLayer>());
    // Both names create the same class, so only the name MDLPlayer can make the nested events
    // count as those of a scene player.
    CLayerFactory::Get().Register("MDLPlayer", CLayerFactory::Row<CTestLayer>());
    CModifierFactory::Get().Register("Known", CModifierFactory::Row<CTestModifier>());
    const struct {
        const char* what;
        const char* blocks;
        const char* error;  // how the output starts when the script is refused
    } kCases[] = {
        {"under another layer", "CREATE TestLayer {\nNAME a;\nCREATE Nope {\n}\n}\n", nullptr},
        {"under an update of another layer", "CREATE TestLayer {\nNAME a;\n}\nUPDATE a {\nCREATE Nope {\n}\n}\n", nullptr},
        {"under an update of a missing layer", "UPDATE b {\nCREATE Nope {\n}\n}\n", nullptr},
        {"a known modifier", "CREATE MDLPlayer {\nNAME s;\nCREATE Known {\n}\n}\n", nullptr},
        {"below a modifier", "CREATE MDLPlayer {\nCREATE Known {\nCREATE Nope {\n}\n}\n}\n", nullptr},
        {"a scene player's unknown modifier", "CREATE MDLPlayer {\nCREATE Nope {\n}\n}\n",
         "show.txt(4): Could not find MDLModifier [Nope].\r\n Available are : \r\n - Known\r\n"},
        {"an unknown modifier in an update of a scene player",
         "CREATE MDLPlayer {\nNAME s;\n}\nUPDATE s {\nCREATE Nope {\n}\n}\n",
         "show.txt(7): Could not find MDLModifier [Nope]."},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.what);
        m_folder.Write("show.txt", std::string("PART {\nTIME 1 {\n") + testCase.blocks + "}\n}\n");
        std::string output;
        bool valid = InspectScript("show.txt", output);
        if (!testCase.error) {
            EXPECT_TRUE(valid) << output;
            // An accepted script leaves a log in the output, so there is no message to compare.
            continue;
        }
        EXPECT_FALSE(valid);
        EXPECT_EQ(output.rfind(testCase.error, 0), 0u) << output;
    }
}

}  // namespace
