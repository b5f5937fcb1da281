// Logging.txt: the line format, the exception banner, re-creation at each start.
#include "base/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "base/engine_object.h"
#include "base/error.h"
#include "child_process.h"

namespace {
// The clock's time source, moved by hand in units of a billionth of a second, so the tests don't
// depend on real time.
int64_t g_counter = 0;
int64_t TestCounter() { return g_counter; }

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        CEngineObject starter;
        CClock::SetCounterSource(TestCounter);
        // Starting away from zero shows that log times count from the Restart below, which must
        // come after the source and this value are set.
        g_counter = 5'000'000'000;
        CClock::Restart();
        // Each test process runs in a folder of its own (app_test_environment.cpp).
        m_path = "Logging.txt";
        ASSERT_TRUE(LogOpenFile(m_path.c_str()));
    }
    void TearDown() override {
        LogCloseFile();
        // The clock is static state, so the test's counter is taken out and the clock restarted
        // before another test uses it.
        CClock::SetCounterSource(nullptr);
        CClock::Restart();
        std::remove(m_path.c_str());
    }
    std::string m_path;
};
}  // namespace

TEST_F(LogTest, LinesCarryTheShowTimeATabAColonAndASpace) {
    g_counter += 12'345'600'000;  // 12.3456 s of show time
    LogPrint("Processor : %s", "Intel Pentium III");
    // Show time is now 1012.3456 s, which the log gives in six significant digits as 1012.35.
    g_counter += 1'000'000'000'000;
    // Passed as an argument, the percent sign and backslash must reach the file unchanged.
    LogPrint("%s", "100% done, {\\rtf}");
    CClock::SetFixedStep(true, 25.0f);
    // Frame 0 in fixed steps is time 0 whatever the counter says, and is written without decimals.
    CClock::SetFrame(0);
    LogPrint("Warning : %d", 3);
    CClock::SetFixedStep(false, 0.0f);
    EXPECT_EQ(ReadFile(m_path), "12.3456\t: Processor : Intel Pentium III\n"
                                "1012.35\t: 100% done, {\\rtf}\n"
                                "0\t: Warning : 3\n");
}

TEST_F(LogTest, UserErrorsWriteTheBannerPlainErrorsNothing) {
    // A user error stays pending for the process's life: raise it in a child.
    ChildResult child = RunInChild([] {
        try {
            ThrowError("plain");
        } catch (const CPlainError&) {
        }
        try {
            ThrowUserError("Can't find %s", "intro.png");
        } catch (const CUserException&) {
        }
        return 0;
    });
    EXPECT_EQ(child.status, 0);
    // The banner lines carry no time, and "plain" must leave no trace.
    EXPECT_EQ(ReadFile(m_path), "------------ Exception -------------\n"
                                "\n"
                                "Can't find intro.png\n"
                                "------------------------------------\n");
}

TEST_F(LogTest, TheFileIsRecreatedEmptyAtEachStart) {
    LogPrint("first run");
    // Opened again without a close in between, which must still empty the file.
    ASSERT_TRUE(LogOpenFile(m_path.c_str()));
    EXPECT_EQ(ReadFile(m_path), "");
    LogPrint("second run");
    EXPECT_NE(ReadFile(m_path).find("\t: second run\n"), std::string::npos);
}
