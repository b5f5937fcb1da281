// The module's font: the Arial atlas through fontconfig and FreeType, and what Print asks of the device.
#include "platform/system_font.h"

#include <gtest/gtest.h>

#include <string>

#include "render/recording_device.h"

namespace {

// Text is printed from a glyph atlas to a recording device, and the recorded quads are compared
// with hand-computed positions, texture coordinates and batch sizes. Print takes pixels from the
// top left with y downwards, while the recorded vertices have their origin in the middle of the
// 640 by 480 screen with y upwards. Each printed character becomes two triangles, six vertices.
// The log is cleared once the font exists, so the tests count only what Print does.
class SystemFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_device.Open(nullptr, false, 640, 480, 32));
        m_font = CreateSystemFont(&m_device, "font1.png");
        ASSERT_TRUE(m_font->HasAtlas());
        m_device.ResetLog();
    }
    // The test owns the font and deletes it while the device it was created on still exists. After
    // a SetUp that stopped early the pointer is null, which delete accepts.
    void TearDown() override { delete m_font; }

    CRecordingDevice m_device;
    CAtlasFont* m_font = nullptr;
};

TEST_F(SystemFontTest, AtlasHoldsEveryCharacterOfTheTypeface) {
    FontAtlasImage atlas;
    ASSERT_TRUE(RenderFontAtlas("Arial", 13, 0, 256, 256, atlas));
    EXPECT_GT(atlas.cellHeight, 10);
    EXPECT_LT(atlas.cellHeight, 20);
    // Every printable character has a box inside the atlas; boxes in one row never overlap.
    for (int i = 0; i < kAtlasCharCount; ++i) {
        const GlyphBox& box = atlas.boxes[i];
        EXPECT_GT(box.width, 0) << char(i + kAtlasFirstChar);
        EXPECT_LE(box.x + box.width, atlas.width);
        EXPECT_LE(box.y + box.height, atlas.height);
        // Boxes with the same y are in one row. They may touch but not share a column: after a box
        // at x = 0 of width 7 the next may start at 7.
        if (i > 0 && atlas.boxes[i - 1].y == box.y) EXPECT_GT(box.x, atlas.boxes[i - 1].x + atlas.boxes[i - 1].width - 1);
    }
    // "W" has ink, the space has none.
    auto ink = [&](int code) {
        const GlyphBox& box = atlas.boxes[code - kAtlasFirstChar];
        int sum = 0;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x) sum += atlas.brightness[static_cast<size_t>(y) * atlas.width + x];
        return sum;
    };
    EXPECT_GT(ink('W'), 1000);
    EXPECT_EQ(ink(' '), 0);
    // An atlas without any area cannot hold the characters, and this is reported by the return
    // value.
    EXPECT_FALSE(RenderFontAtlas("Arial", 13, 0, 0, 0, atlas));
}

TEST_F(SystemFontTest, LineFeedReturnsToTheStartOneLineLower) {
    m_font->Print(nullptr, 10, 20, "a\nb");
    ASSERT_EQ(m_device.Draws().size(), 1u);
    const RecordedDraw& draw = m_device.Draws()[0];
    // Two quads of six vertices: the line feed moves the position but draws nothing.
    ASSERT_EQ(draw.vertices.size(), 12u);
    const RenderVertex& a = draw.vertices[1];  // top-left corners
    const RenderVertex& b = draw.vertices[7];
    // Half the screen size is the offset: x = 10 - 320 = -310 and y = 240 - 20 = 220.
    EXPECT_FLOAT_EQ(a.x, 10.0f - 320.0f);
    EXPECT_FLOAT_EQ(a.y, 240.0f - 20.0f);
    EXPECT_FLOAT_EQ(b.x, a.x);
    EXPECT_FLOAT_EQ(b.y, a.y - static_cast<float>(m_font->GetHeight()));
    EXPECT_FLOAT_EQ(a.z, 0.9f);
    EXPECT_EQ(a.diffuse, 0xFFFFFFFFu);
    // The quad maps the character's atlas box.
    EXPECT_FLOAT_EQ(a.u0, m_font->GetCharBox('a')[0]);
    EXPECT_FLOAT_EQ(a.v0, m_font->GetCharBox('a')[1]);
    EXPECT_TRUE(draw.state.alphaBlend);
    EXPECT_EQ(draw.state.srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(draw.state.destBlend, kBlendInvSrcAlpha);
    EXPECT_TRUE(draw.state.stages[0].filtering);
    EXPECT_NE(draw.state.stages[0].texture, nullptr);
}

TEST_F(SystemFontTest, QuadsGoInBatchesOfFiftyAndControlCharactersAreSkipped) {
    std::string text(120, 'x');
    text[5] = '\t';
    m_font->Print(nullptr, 0, 0, "%s", text.c_str());
    ASSERT_EQ(m_device.Draws().size(), 3u);
    EXPECT_EQ(m_device.Draws()[0].vertices.size(), 300u);
    EXPECT_EQ(m_device.Draws()[1].vertices.size(), 300u);
    // The tab leaves 119 of the 120 characters, which go out as 50, 50 and 19 quads. The last,
    // partly filled batch must be sent as well.
    EXPECT_EQ(m_device.Draws()[2].vertices.size(), 19u * 6u);

    m_device.ResetLog();
    m_font->Print(nullptr, 0, 0, "%s", "");
    // With no characters there must be no draw at all, not an empty one.
    EXPECT_TRUE(m_device.Draws().empty());
}

TEST_F(SystemFontTest, PrintingLeavesTheMatricesAsTheyWere) {
    Matrix16 world = Identity();
    // Element 12 is the x translation, so the matrix differs from the identity and a Print that
    // merely reset it would be noticed.
    world[12] = 5.0f;
    m_device.SetWorldMatrix(world.data());
    m_font->Print(nullptr, 0, 0, "Part %d, %.2f", 2, 1.5);
    EXPECT_EQ(m_device.GetCachedWorld(), world);
}

}  // namespace
