// Every test of the shell runs in a folder of its own holding a small DefaultConfig.xml.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {
// googletest calls SetUp before the first test, so the tests of one process share the folder and
// relative paths resolve inside it.
class ShowFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "kyrel_app_test_XXXXXX";
        // mkdtemp replaces the six X's in place, and chdir below needs that final name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        ASSERT_EQ(chdir(pattern.c_str()), 0);
        std::ofstream("DefaultConfig.xml") << "<?xml version=\"1.0\"?>\n"
                                              "<Kyrel>\n"
                                              "  <Window Class=\"KyrelTest\" Name=\"Test Show\" Width=\"320\" Height=\"240\"/>\n"
                                              "  <Debug Enable=\"False\"/>\n"
                                              "</Kyrel>\n";
    }
};

// Static initialisation registers it before the tests run; googletest then owns and deletes the
// object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ShowFolderEnvironment);
}  // namespace
