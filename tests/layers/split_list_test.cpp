// Cutting list-valued parameters into file names.
#include "engine/split_list.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> items;
};

// Spaces and tabs before an item are dropped, spaces before the next separator stay with it, and
// empty items vanish. So "  my pic.png ,,\t, last.png" gives just "my pic.png " and "last.png".
TEST(SplitList, CutsAtCommasAndTabsKeepingInnerAndTrailingSpaces) {
    const SplitCase cases[] = {
        {"a.jpg, b.jpg", {"a.jpg", "b.jpg"}},
        {"a.jpg ,b.jpg", {"a.jpg ", "b.jpg"}},
        {"a.jpg\tb.jpg", {"a.jpg", "b.jpg"}},
        {"  my pic.png ,,\t, last.png", {"my pic.png ", "last.png"}},
        {"", {}},
        {" , \t ,", {}},
        {"one.png", {"one.png"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitList(c.text), c.items) << "text: [" << c.text << "]";
    }
}

}  // namespace
