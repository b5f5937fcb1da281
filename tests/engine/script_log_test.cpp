// ScriptLog.html: parts, time blocks, events with parameters and nested events, values escaped.
#include <gtest/gtest.h>

#include <string>

#include "engine/script_log.h"
#include "engine/timeline.h"
#include "support/script_builder.h"

namespace {

class ScriptLogTest : public ::testing::Test {
protected:
    std::string LogOf(const std::string& script) {
        m_folder.Write("show.txt", script);
        CTimeline timeline(nullptr);
        timeline.LoadScript("show.txt");
        return BuildScriptLog(timeline);
    }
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
    std::string log = Squeeze(LogOf(
        "DEFINE T = 1\nPART {\nTIME -1 {\nCREATE GFXLayer {\nNAME back;\nTexture \"sky.jpg\";\n}\n}\n"
        "TIME T+=2.5 {\nCREATE MDLPlayer {\nFile \"a<b\\\"c\";\nCREATE Particles {\nCount 3;\n}\n}\nPARTEND ;\n}\n}\n"));
    EXPECT_NE(log.find("<Script>"), std::string::npos) << log;
    EXPECT_NE(log.find("<Object>"), std::string::npos);
    EXPECT_NE(log.find("<TimeBlock Time=\"-1.000\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<Layer Op=\"Create\" UserId=\"back\" Name=\"GFXLayer\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<Param Name=\"Texture\" Val=\"sky.jpg\"/>"), std::string::npos) << log;
    EXPECT_NE(log.find("<TimeBlock Time=\"3.500\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<Layer UserId=\"\" Name=\"\"/>"), std::string::npos) << log;
    // Parameters come before the nested events.
    size_t param = log.find("Val=\"a&lt;b");
    size_t nested = log.find("Name=\"Particles\"");
    ASSERT_NE(param, std::string::npos) << log;
    ASSERT_NE(nested, std::string::npos);
    EXPECT_LT(param, nested);
    EXPECT_EQ(log.find("a<b"), std::string::npos);
}

TEST_F(ScriptLogTest, LogScriptYesWritesTheFile) {
    m_folder.Write("show.txt", "LOGSCRIPT Yes;\nPART {\nTIME 1 {\nEND ;\n}\n}\n");
    CTimeline timeline(nullptr);
    timeline.LoadScript("show.txt");
    EXPECT_EQ(m_folder.Read("ScriptLog.html"), BuildScriptLog(timeline));
    EXPECT_NE(m_folder.Read("ScriptLog.html").find("Time=\"1.000\""), std::string::npos);
}

}  // namespace

#include "engine/layer_factory.h"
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
    EXPECT_EQ(output.rfind("typo.txt(4): Could not find LayerEffect [TestLayr].\r\n Available are : \r\n", 0), 0u) << output;

    EXPECT_FALSE(InspectScript("missing.txt", output));
    EXPECT_EQ(output, "ScriptParser : Unable to open file [missing.txt]");
    m_folder.Write("empty.txt", "SHOWFPS Yes;\n");
    EXPECT_FALSE(InspectScript("empty.txt", output));
    EXPECT_EQ(output, "Nothing to be done... check for some missing PART block.");
}

}  // namespace
