// The four scans that find a button's area in the mapping, and the hit test that ignores its outermost pixels.
#include <gtest/gtest.h>

#include "app/skin_button.h"

namespace {
constexpr int kWidth = 80;
constexpr int kHeight = 50;

std::vector<uint32_t> Mapping(std::initializer_list<std::pair<int, int>> points, uint32_t colour) {
    std::vector<uint32_t> mapping(kWidth * kHeight, 0x000000);
    for (auto [x, y] : points) mapping[y * kWidth + x] = colour;
    return mapping;
}

std::vector<uint32_t> Rectangle(int left, int top, int right, int bottom, uint32_t colour) {
    std::vector<uint32_t> mapping(kWidth * kHeight, 0x000000);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) mapping[y * kWidth + x] = colour;
    return mapping;
}

struct AreaCase {
    const char* name;
    int left, top, right, bottom;
};

TEST(FindButtonArea, FilledRectanglesGiveTheirBounds) {
    const AreaCase cases[] = {
        {"inside", 10, 20, 59, 39},
        {"whole mapping", 0, 0, kWidth - 1, kHeight - 1},
        {"one pixel in a corner", kWidth - 1, kHeight - 1, kWidth - 1, kHeight - 1},
        {"one row", 3, 7, 40, 7},
        {"one column", 9, 0, 9, 30},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkinArea area;
        ASSERT_TRUE(FindButtonArea(Rectangle(c.left, c.top, c.right, c.bottom, 0x123456), kWidth, kHeight, 0x123456, area));
        EXPECT_EQ(area.left, c.left);
        EXPECT_EQ(area.top, c.top);
        EXPECT_EQ(area.right, c.right);
        EXPECT_EQ(area.bottom, c.bottom);
    }
}

TEST(FindButtonArea, TheRectangleFromTenTwentyIsFiftyByTwenty) {
    SkinArea area;
    ASSERT_TRUE(FindButtonArea(Rectangle(10, 20, 59, 39, 0xC00000), kWidth, kHeight, 0xC00000, area));
    EXPECT_EQ(area.right - area.left + 1, 50);
    EXPECT_EQ(area.bottom - area.top + 1, 20);
}

TEST(FindButtonArea, AnAbsentColourIsNotFound) {
    SkinArea area;
    EXPECT_FALSE(FindButtonArea(Rectangle(10, 20, 59, 39, 0xC00000), kWidth, kHeight, 0xC00001, area));
    // The key is the whole 24-bit value: a colour differing in one channel is another colour.
    EXPECT_FALSE(FindButtonArea(Rectangle(10, 20, 59, 39, 0xC00000), kWidth, kHeight, 0x00C000, area));
    EXPECT_FALSE(FindButtonArea({}, 0, 0, 0xC00000, area));
    // A mapping shorter than its stated size is not read past its end.
    EXPECT_FALSE(FindButtonArea(std::vector<uint32_t>(10, 0xC00000), kWidth, kHeight, 0xC00000, area));
}

TEST(FindButtonArea, EachScanTakesItsFirstHit) {
    // Two stray pixels: top and bottom come from the leftmost column holding the colour, left and right from
    // the topmost row, as the scans walk.
    SkinArea area;
    ASSERT_TRUE(FindButtonArea(Mapping({{5, 30}, {20, 10}}, 0xABCDEF), kWidth, kHeight, 0xABCDEF, area));
    EXPECT_EQ(area.top, 30);
    EXPECT_EQ(area.bottom, 30);
    EXPECT_EQ(area.left, 20);
    EXPECT_EQ(area.right, 20);
}
}  // namespace
