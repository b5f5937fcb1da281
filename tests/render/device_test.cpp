// The device behaviour every module shares, exercised on the recording device.
#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "base/math/constants.h"
#include "base/name_key.h"
#include "render/recording_device.h"

namespace {

// Compares entry by entry and goes on after a mismatch, so one failure lists all the entries that
// differ.
void ExpectMatrix(const Matrix16& actual, const Matrix16& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

TEST(Projection, DegenerateInputsKeepThePreviousProjection) {
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    float eye[4] = {0, 0, -5, 0}, target[4] = {0, 0, 0, 0};
    device.SetCameraPosition(eye);
    device.SetCameraTarget(target);
    device.SetFov(kPi / 4);
    device.SetNearPlane(1);
    device.SetFarPlane(4000);
    device.ApplyCamera();
    Matrix16 before = device.GetCachedProjection();
    // Makes sure a real projection was built; otherwise the comparisons below could pass on a
    // matrix that was never filled.
    EXPECT_NE(before[0], 0.0f);
    // With both planes at 1 the depth range is zero, and a projection divides by it.
    device.SetFarPlane(1);  // near == far
    device.ApplyCamera();
    ExpectMatrix(device.GetCachedProjection(), before);
    // The far plane is put right first, so the zero field of view is the only bad input in the
    // next step.
    device.SetFarPlane(4000);
    device.SetFov(0);
    device.ApplyCamera();
    ExpectMatrix(device.GetCachedProjection(), before);
    // Counter 0 belongs to the projection. ApplyCamera ran three times, but the two degenerate
    // calls passed nothing on.
    EXPECT_EQ(device.CommittedMatrixCount(0), 1);
}

TEST(MatrixCache, SameMatrixIsPassedOnOnce) {
    CRecordingDevice device;
    Matrix16 m = Identity();
    // Moves the matrix away from identity, so the first call cannot be taken for a repeat of an
    // identity already in the cache.
    m[12] = 3;
    device.SetViewMatrix(m.data());
    device.SetViewMatrix(m.data());
    EXPECT_EQ(device.CommittedMatrixCount(1), 1);
    m[15] = 2;  // the last entry counts too
    device.SetViewMatrix(m.data());
    EXPECT_EQ(device.CommittedMatrixCount(1), 2);
    // Three calls were made but two are recorded: the recording sits behind the cache and sees
    // only changed matrices.
    EXPECT_EQ(device.CountCalls("SetViewMatrix"), 2);
}

TEST(MatrixStack, PushThenPopRestoresAllThree) {
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    Matrix16 world = Identity(), view = Identity(), projection = Identity();
    // Each matrix is marked in a different entry, so restoring one in place of another would show.
    world[12] = 1;
    view[13] = 2;
    projection[0] = 3;
    device.SetWorldMatrix(world.data());
    device.SetViewMatrix(view.data());
    device.SetProjectionMatrix(projection.data());
    device.PushMatrices();
    // Changes the matrices after the push, so that the pop has something to undo.
    device.SetOrtho(1, 1, 1, -1);
    // The same 0 comes back when the last saved set is popped and, further down, when nothing is
    // left to pop.
    EXPECT_EQ(device.PopMatrices(), 0);
    ExpectMatrix(device.GetCachedWorld(), world);
    ExpectMatrix(device.GetCachedView(), view);
    ExpectMatrix(device.GetCachedProjection(), projection);
    // Unbalanced pops leave the matrices alone.
    EXPECT_EQ(device.PopMatrices(), 0);
    ExpectMatrix(device.GetCachedWorld(), world);
}

TEST(Viewport, PercentOfTheScreenAndFullScreenRestore) {
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    // Sizes are percentages: 50 of 640 is 320 wide and 100 of 480 is 480 high. The aspect is
    // height over width, 480 / 320 = 1.5.
    device.SetViewport(0, 0, 50, 100);
    EXPECT_FLOAT_EQ(device.GetAspect(), 2.0f * 480 / 640);
    // A size of zero selects the full screen, so the aspect returns to 480 / 640 = 0.75.
    device.SetViewport(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(device.GetAspect(), 480.0f / 640);
}

// Replaces real time with a fixed step of 100 frames per second, so tests choose the time by
// setting a frame number: frame 125 is 1.25 seconds.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        CClock::SetFixedStep(true, 100.0f);
        CClock::SetFrame(0);
    }
    // The clock is shared by the whole program, so the fixed step has to be switched off before
    // other tests run.
    void TearDown() override { CClock::SetFixedStep(false, 0.0f); }
    // Rounds instead of truncating, because a product such as 1.15 x 100 may fall just under the
    // whole number in floating point.
    static void At(float seconds) { CClock::SetFrame(static_cast<unsigned>(std::lround(seconds * 100.0f))); }
};

TEST_F(FakeClock, DeferredReleaseOnePerInterval) {
    CRecordingDevice device;
    device.SetDeferredRelease(true, 0.2f);
    At(1.0f);
    // Queued textures still exist and are counted until their turn comes.
    for (int i = 0; i < 3; ++i) device.ReleaseTextureDeferred(device.CreateTexture());
    EXPECT_EQ(device.GetTextureCount(), 3);
    // The queue starts at 1.0 with an interval of 0.2. The first texture goes at 1.25; 1.4 is only
    // 0.15 later, so the second waits until 1.5 and the third until 1.75. At 2.5 the queue is
    // empty and nothing happens.
    struct Step {
        float time;
        int left;
    } steps[] = {{1.1f, 3}, {1.15f, 3}, {1.25f, 2}, {1.3f, 2}, {1.4f, 2}, {1.5f, 1}, {1.75f, 0}, {2.5f, 0}};
    for (const Step& step : steps) {
        At(step.time);
        // Moving the clock releases nothing by itself; the queue advances as scenes are run.
        device.BeginScene();
        device.EndScene();
        EXPECT_EQ(device.GetTextureCount(), step.left) << "at " << step.time;
    }
}

TEST_F(FakeClock, DeferredReleaseOffOrFlushedReleasesAtOnce) {
    CRecordingDevice device;
    // Deferral has not been switched on for this device, so the call acts like an ordinary
    // release.
    device.ReleaseTextureDeferred(device.CreateTexture());
    EXPECT_EQ(device.GetTextureCount(), 0);
    device.SetDeferredRelease(true, 0.2f);
    device.ReleaseTextureDeferred(device.CreateTexture());
    device.ReleaseTextureDeferred(device.CreateTexture());
    // The clock does not move here, so both textures go without waiting for an interval.
    device.FlushDeferredReleases();
    EXPECT_EQ(device.GetTextureCount(), 0);
}

TEST(StateBlocks, SharedByKey) {
    CRecordingDevice device;
    int first = -1, second = -1, unkeyed = -1;
    device.BeginStateBlock();
    device.EnableAlphaBlend(true);
    device.EndStateBlock(&first, 7);
    device.BeginStateBlock();
    // Key 7 is already taken, so this empty recording yields the existing block and adds a second
    // hold on it.
    device.EndStateBlock(&second, 7);
    EXPECT_EQ(first, second);
    EXPECT_EQ(device.GetLiveStateBlockCount(), 1);
    EXPECT_EQ(device.FindStateBlock(7), first);
    EXPECT_EQ(device.FindStateBlock(8), -1);
    device.BeginStateBlock();
    // With the key -1 nothing is shared, and a separate block is made.
    device.EndStateBlock(&unkeyed, -1);
    EXPECT_NE(unkeyed, first);
    EXPECT_EQ(device.GetLiveStateBlockCount(), 2);
    device.ReleaseStateBlock(unkeyed);  // not held: deleted at once
    EXPECT_EQ(device.GetLiveStateBlockCount(), 1);
    // Two recordings returned this handle, so it takes two releases: the block can still be found
    // after the first and is gone after the second.
    device.ReleaseStateBlock(first);
    EXPECT_EQ(device.FindStateBlock(7), first);
    device.ReleaseStateBlock(first);
    EXPECT_EQ(device.FindStateBlock(7), -1);
    EXPECT_EQ(device.GetLiveStateBlockCount(), 0);
}

TEST(StateBlocks, ApplyRestoresTheRecordedState) {
    CRecordingDevice device;
    int handle = -1;
    device.BeginStateBlock();
    device.SetSrcBlend(kBlendSrcAlpha);
    device.SetDestBlend(kBlendInvSrcAlpha);
    device.EndStateBlock(&handle, -1);
    // Overwrites one recorded value, so the block has to put it back rather than find it already
    // there.
    device.SetSrcBlend(kBlendOne);
    device.ApplyStateBlock(handle);
    EXPECT_EQ(device.GetState().srcBlend, kBlendSrcAlpha);
    EXPECT_EQ(device.GetState().destBlend, kBlendInvSrcAlpha);
}

TEST(PrimitiveCounts, PerType) {
    struct Case {
        PrimitiveType type;
        // Vertices that do not complete a primitive are dropped: 5 in a line list give 2 lines and
        // 7 in a triangle list give 2 triangles. Strips and fans lose one or two vertices at the
        // start, and too few vertices give 0, not a negative count.
        int count, primitives;
    } cases[] = {{kPointList, 5, 5},    {kLineList, 5, 2},     {kLineStrip, 5, 4}, {kTriangleList, 7, 2},
                 {kTriangleStrip, 4, 2}, {kTriangleFan, 5, 3}, {kTriangleStrip, 1, 0}, {kLineStrip, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PrimitiveCount(c.type, c.count), c.primitives) << c.type;
}

TEST(Colors, ClearColorPacksTruncatedChannels) {
    CRecordingDevice device;
    device.SetClearColor(1, 0.5f, 0, 0.9f);
    // Half of 255 is 127.5 and is cut to 0x7F. The fourth argument, 0.9, leaves no trace in the
    // top byte.
    EXPECT_EQ(device.GetClearColor(), 0x00FF7F00u);
    // Out-of-range channels wrap through the 8-bit mask rather than clamp.
    EXPECT_EQ(CRenderDevice::PackColor(2.0f, -0.01f, 1.0f), 0x00FEFEFFu);
}

TEST(NameKeys, CrcWithBytesSwapped) {
    EXPECT_EQ(NameKey("123456789"), 0x374B);
    // The second name begins with the first, so this shows that the characters after the common
    // part count too.
    EXPECT_NE(NameKey("sky.jpg"), NameKey("sky.jpgalpha.png"));
}

TEST(Textures, ReleaseRefusesNullAndForeignPointers) {
    CRecordingDevice device;
    std::vector<std::string> lines;
    // The sink is a plain function pointer, so the lambda captures nothing and reaches the list
    // through the void pointer given beside it.
    SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); },
               &lines);
    device.ReleaseTexture(nullptr);
    CRecordingDevice other;
    CTexture* foreign = other.CreateTexture();
    device.ReleaseTexture(foreign);
    // The sink points at a local list, so it is removed before the first ASSERT, which could leave
    // the function early.
    SetLogSink(nullptr, nullptr);
    // One line for two refused releases: null is ignored silently and only the foreign pointer is
    // reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Warning : Bad Texture pointer(0x"), std::string::npos);
    // The refused texture is still alive in the device that created it, which then has to release
    // it.
    EXPECT_EQ(other.GetTextureCount(), 1);
    other.ReleaseTexture(foreign);
}

TEST(Caches, FontsOncePerNameAndDynamicTexturesByName) {
    CRecordingDevice device;
    CBitmapFont* font = device.GetFont("font1.png");
    EXPECT_EQ(device.GetFont("font1.png"), font);
    EXPECT_NE(device.GetFont("other.png"), font);
    // Three requests for two names create two fonts.
    EXPECT_EQ(device.CountCalls("CreateFont"), 2);

    CTexture* texture = device.CreateTexture();
    device.RegisterDynamicTexture("FireTex", texture);
    EXPECT_EQ(device.FindDynamicTexture("FireTex"), texture);
    EXPECT_EQ(device.FindDynamicTexture("Other"), nullptr);
    // Unregistering removes only the name; the texture itself still has to be released below.
    device.UnregisterDynamicTexture("FireTex");
    EXPECT_EQ(device.FindDynamicTexture("FireTex"), nullptr);
    device.ReleaseTexture(texture);
}

TEST(Enumeration, DriverIndexOutOfRangeThrows) {
    CRecordingDevice device;
    ASSERT_EQ(device.GetDriverCount(), 1);
    EXPECT_NO_THROW(device.GetDriver(0));
    EXPECT_THROW(device.GetDriver(1), CPlainError);
    EXPECT_THROW(device.GetDriver(-1), CPlainError);
}

TEST(Open, ExplicitSizeBecomesTheSelectedMode) {
    CRecordingDevice device;
    // With no size given and no mode selected beforehand there is nothing to open, which is
    // reported by an exception.
    EXPECT_THROW(device.Open(nullptr, false, 0, 0, 0), CUserException);
    ASSERT_TRUE(device.Open(nullptr, false, 320, 240, 16));
    ASSERT_NE(device.GetSelectedMode(), nullptr);
    EXPECT_EQ(device.GetSelectedMode()->width, 320);
    // At 16 bits red takes the top five bits, hence 0xF800.
    EXPECT_EQ(device.GetColorMasks()[0], 0xF800u);
    device.SetOpenRefused(true);
    // A refused opening is reported by the return value, unlike the missing size above, which
    // throws.
    EXPECT_FALSE(device.Open(nullptr, false, 640, 480, 32));
}

}  // namespace
