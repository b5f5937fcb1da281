// The T overlay: where the parts, blocks, cursor and names land, and a device left as the overlay found it.
#include "app/timeline_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/register_factories.h"
#include "base/clock.h"
#include "engine/timeline.h"
#include "render/recording_device.h"
#include "support/image_builder.h"
#include "support/script_builder.h"

namespace {

class TimelineOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFactories();
        CClock::SetFixedStep(true, 100.0f);
        CClock::SetFrame(0);
        m_device.Open(nullptr, false, 400, 300, 32);
        // The flash's own picture, as the player's files hold it.
        ASSERT_TRUE(WriteBytes(m_folder.Path() + "/white.nodither.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255))));
        // Part one lasts 10 s, part two 30 s with blocks at 0, 5 and 20 (and its end at 30).
        m_folder.Write("show.txt",
                       "PART {\n  TIME 10 {\n    PARTEND ;\n  }\n}\n"
                       "PART {\n  TIME 0 {\n    CREATE Flash {\n      NAME first;\n      StableTime 100;\n    }\n  }\n"
                       "  TIME 5 {\n    CREATE Flash {\n      NAME second;\n      StableTime 100;\n    }\n  }\n"
                       "  TIME 20 {\n    DELETE first;\n  }\n  TIME 30 {\n    PARTEND ;\n  }\n}\n");
        m_timeline = std::make_unique<CTimeline>(&m_device);
        m_timeline->LoadScript("show.txt");
        m_timeline->SetStartPart(2);
        m_timeline->Start();
        CClock::SetFrame(500);
        m_timeline->Advance();
    }
    void TearDown() override {
        m_timeline.reset();
        CClock::SetFixedStep(false, 0.0f);
    }
    ScriptFolder m_folder;
    CRecordingDevice m_device;
    std::unique_ptr<CTimeline> m_timeline;
};

TEST_F(TimelineOverlayTest, PartsBlocksCursorAndLayersLandWhereTheTimeSays) {
    const TimelineOverlay overlay = LayOutTimelineOverlay(*m_timeline, 400, 300, 10);
    // Parts: 10 s and 30 s over 384 pixels, the second lit, the cursor at 5 s of 30.
    ASSERT_GE(overlay.rects.size(), 3u);
    const OverlayRect& one = overlay.rects[0];
    const OverlayRect& two = overlay.rects[1];
    EXPECT_NEAR(one.right - one.left + 1.0f, 96.0f, 0.01f);
    EXPECT_NEAR(two.right - two.left + 1.0f, 288.0f, 0.01f);
    EXPECT_NE(one.color, two.color);
    EXPECT_NEAR((overlay.rects[2].left + overlay.rects[2].right) / 2, 8.0f + 96.0f + 288.0f * 5.0f / 30.0f, 0.01f);

    // The part's own band: one tick per block at 0, 5, 20 and 30 s, then its cursor.
    std::vector<float> ticks;
    for (size_t i = 4; i + 1 < overlay.rects.size(); ++i)
        ticks.push_back((overlay.rects[i].left + overlay.rects[i].right) / 2);
    const std::vector<float> expected = {8.0f, 8.0f + 384.0f / 6, 8.0f + 384.0f * 2 / 3, 392.0f};
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], expected[i], 0.01f) << i;
    const OverlayRect& cursor = overlay.rects.back();
    EXPECT_NEAR((cursor.left + cursor.right) / 2, 8.0f + 384.0f / 6, 0.01f);

    // The words: part and time, then the layers from the bottom of the stack up, each a line higher.
    ASSERT_EQ(overlay.texts.size(), 3u);
    EXPECT_EQ(overlay.texts[0].text, "Part 2/2  5.00 s");
    EXPECT_EQ(overlay.texts[1].text.rfind("first (", 0), 0u) << overlay.texts[1].text;
    EXPECT_EQ(overlay.texts[2].text.rfind("second (", 0), 0u) << overlay.texts[2].text;
    EXPECT_EQ(overlay.texts[1].y, overlay.texts[0].y - 10);
    EXPECT_EQ(overlay.texts[2].y, overlay.texts[1].y - 10);
}

TEST_F(TimelineOverlayTest, DrawingLeavesTheDeviceStateAsItWas) {
    m_device.EnableLighting(true);
    m_device.EnableZBuffer(true);
    m_device.EnableAlphaBlend(false);
    m_device.SetSrcBlend(kBlendOne);
    m_device.SetDestBlend(kBlendZero);
    m_device.SetColorOp(0, kColorOpModulate);
    m_device.SetCullMode(kCullClockwise);
    const DeviceState before = m_device.GetState();
    const Matrix16 projection = m_device.GetCachedProjection();
    m_device.ResetLog();
    DrawTimelineOverlay(m_device, nullptr, *m_timeline);
    EXPECT_GT(m_device.Draws().size(), 5u);
    const DeviceState& after = m_device.GetState();
    EXPECT_EQ(after.lighting, before.lighting);
    EXPECT_EQ(after.zBuffer, before.zBuffer);
    EXPECT_EQ(after.alphaBlend, before.alphaBlend);
    EXPECT_EQ(after.srcBlend, before.srcBlend);
    EXPECT_EQ(after.destBlend, before.destBlend);
    EXPECT_EQ(after.cull, before.cull);
    EXPECT_EQ(after.stages[0].colorOp, before.stages[0].colorOp);
    EXPECT_EQ(after.stages[0].colorArg1, before.stages[0].colorArg1);
    EXPECT_EQ(after.stages[0].alphaOp, before.stages[0].alphaOp);
    EXPECT_EQ(after.stages[0].texture, before.stages[0].texture);
    EXPECT_EQ(m_device.GetCachedProjection(), projection);
}

}  // namespace
