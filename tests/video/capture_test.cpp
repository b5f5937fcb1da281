// The capture of the back buffer into 24-bit rows, and the clock steps of a recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "app/avi_writer.h"
#include "base/clock.h"
#include "render/recording_device.h"
#include "support/command_run.h"

namespace {

// Checks how back-buffer pixels become packed 24-bit rows, and how a recording steps the clock and
// copes with failures. The first tests hand small buffers straight to ConvertBackBuffer; the
// others open a CRecordingDevice, then call Start, CaptureFrame once per frame and Finish on a
// CVideoRecording. CClock is shared by the whole process, so the recording tests turn its fixed
// step off again before they end. The last test decodes its file with ffmpeg to see which picture
// was stored for each frame.
TEST(Capture, SixteenAndThirtyTwoBitPixelsThroughTheirMasks) {
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    const uint32_t masks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    struct Case {
        int bits;
        const uint32_t* masks;
        uint32_t pixel;
        // Expected bytes are in output order. Channels narrower than eight bits are shifted up
        // with zeros below them: a full five-bit channel 31 becomes 0xF8 and a full six-bit one 63
        // becomes 0xFC, not 0xFF.
        uint8_t blue, green, red;
    } cases[] = {
        {16, masks565, 0xFFFF, 0xF8, 0xFC, 0xF8},
        {16, masks565, 0xF800, 0x00, 0x00, 0xF8},
        {16, masks565, 0x07E0, 0x00, 0xFC, 0x00},
        {16, masks565, 0x001F, 0xF8, 0x00, 0x00},
        {32, masks888, 0xFF123456, 0x56, 0x34, 0x12},
        {32, masks888, 0x00ABCDEF, 0xEF, 0xCD, 0xAB},
    };
    for (const Case& c : cases) {
        uint8_t buffer[8] = {};
        if (c.bits == 16) {
            // Narrowed first so that the two bytes copied hold the whole 16-bit pixel on any byte
            // order.
            uint16_t value = static_cast<uint16_t>(c.pixel);
            std::memcpy(buffer, &value, 2);
        } else {
            std::memcpy(buffer, &c.pixel, 4);
        }
        uint8_t out[3];
        ConvertBackBuffer(buffer, 8, 1, 1, c.bits, c.masks, out);
        EXPECT_EQ(out[0], c.blue) << std::hex << c.pixel;
        EXPECT_EQ(out[1], c.green) << std::hex << c.pixel;
        EXPECT_EQ(out[2], c.red) << std::hex << c.pixel;
    }
}

TEST(Capture, BottomRowComesFirstAndPaddingIsSkipped) {
    const uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // Two rows of two pixels, each row padded to 12 bytes.
    uint32_t rows[2][3] = {{0x000001, 0x000002, 0xDEAD}, {0x000003, 0x000004, 0xBEEF}};
    // Two rows of two pixels at three bytes each, with no padding in the output.
    uint8_t out[12];
    ConvertBackBuffer(rows, 12, 2, 2, 32, masks, out);
    // The second source row (3, 4) leads. Had the padding been read, 0xAD or 0xEF would turn up as
    // a blue byte.
    const uint8_t expected[12] = {3, 0, 0, 4, 0, 0, 1, 0, 0, 2, 0, 0};
    EXPECT_EQ(0, std::memcmp(out, expected, 12));
}

// Rows wider than four pixels are packed four at a time, then one by one.
TEST(Capture, WideRowsKeepEveryPixelsBlueGreenAndRed) {
    const uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // Seven pixels make one group of four and three singles, so both paths run. They fill 28 of
    // the 32 bytes in a row, which leaves four bytes of padding.
    constexpr int kWidth = 7, kPitch = 32;
    uint8_t rows[2 * kPitch];
    // Seven is odd, so these 64 values all differ modulo 256, and a byte taken from the wrong
    // place can't match by chance.
    for (int i = 0; i < 2 * kPitch; ++i) rows[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t out[2 * kWidth * 3];
    ConvertBackBuffer(rows, kPitch, kWidth, 2, 32, masks, out);
    // Output row 0 is compared with source row 1. The step of four with three channels leaves out
    // the fourth byte of a source pixel.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < kWidth; ++x)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(out[(row * kWidth + x) * 3 + channel], rows[(1 - row) * kPitch + x * 4 + channel])
                    << "row " << row << " pixel " << x;
}

TEST(Capture, FramesZeroAndOneShowTimeZeroAt25PerSecond) {
    CRecordingDevice device;
    ASSERT_TRUE(device.Open(nullptr, false, 32, 24, 32));
    // At 25 frames per second a step is 0.04 s. The step and frame number are set before Start, so
    // the recording begins from a known time.
    CClock::SetFixedStep(true, 25.0f);
    CClock::SetFrame(0);
    CVideoRecording recording;
    recording.Start(32, 24, 25.0f, ::testing::TempDir() + "timing.avi", VideoCodec::Raw, nullptr);
    std::vector<float> shown;
    for (int frame = 0; frame < 27; ++frame) {
        // The time is read before the capture, so shown[n] is the time frame n would be drawn
        // with.
        shown.push_back(CClock::Now());
        recording.CaptureFrame(device, 1);
    }
    recording.Finish();
    CClock::SetFixedStep(false, 0.0f);
    EXPECT_FLOAT_EQ(shown[0], 0.0f);
    // Frame 0 and frame 1 share time 0, so from then on frame n shows (n - 1) / 25: frame 2 gives
    // 0.04 and frame 26 gives 1.0.
    EXPECT_FLOAT_EQ(shown[1], 0.0f);
    EXPECT_FLOAT_EQ(shown[2], 0.04f);
    EXPECT_FLOAT_EQ(shown[26], 1.0f);
    EXPECT_EQ(recording.GetRecordedFrames(), 27u);
}

}  // namespace

namespace {

TEST(Capture, SmallerBackBufferIsNeverReadPast) {
    CRecordingDevice device;
    // The device is half the recording's width and height, so a copy sized by the recording would
    // run past the pixels it was given.
    ASSERT_TRUE(device.Open(nullptr, false, 16, 12, 32));
    CVideoRecording recording;
    std::string file = ::testing::TempDir() + "small.avi";
    recording.Start(32, 24, 25.0f, file, VideoCodec::Raw, nullptr);
    for (int frame = 0; frame < 3; ++frame) recording.CaptureFrame(device, 1);
    recording.Finish();
    EXPECT_EQ(recording.GetRecordedFrames(), 3u);
    CClock::SetFixedStep(false, 0.0f);
}

}  // namespace

namespace {

// The pictures are written by a worker: a write that fails still stops the recording, at a later frame
// or at the end, with the writer's message, and never hangs the show.
TEST(Capture, AFailedWriteIsRaisedAndNeverHangs) {
    // On Linux this device can be opened but refuses writes as if the disk were full, which makes
    // the failure repeatable.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    CRecordingDevice device;
    ASSERT_TRUE(device.Open(nullptr, false, 320, 240, 32));
    CVideoRecording recording;
    std::string message;
    // The error may surface in any of these calls, depending on how far the worker has got, so one
    // try block holds them all and the message is checked afterwards.
    try {
        recording.Start(320, 240, 25.0f, "/dev/full", VideoCodec::Raw, nullptr);
        for (int frame = 0; frame < 50; ++frame) recording.CaptureFrame(device, 1);
        recording.Finish();
    } catch (const std::exception& error) {
        message = error.what();
    }
    // Placed after the catch so that the clock is reset when the recording throws, too.
    CClock::SetFixedStep(false, 0.0f);
    EXPECT_NE(message.find("Can't write AVI file."), std::string::npos) << message;
    // A second Finish may return or throw again; what matters is that it comes back.
    try {
        recording.Finish();
    } catch (const std::exception&) {
    }
}

}  // namespace

namespace {

// A device whose read-back fails on every third frame.
class CFlakyReadBackDevice : public CRecordingDevice {
public:
    bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) override {
        // The increment comes first, so calls 3 and 6 fail. On those calls the base class is not
        // asked, and the caller's pixels and pitch are left as they were.
        return ++m_reads % 3 != 0 && CRecordingDevice::ReadBackBuffer(pixels, pitch);
    }

private:
    int m_reads = 0;
};

// A frame whose read-back fails is the picture before it again, so the pictures keep step with the sound.
TEST(Capture, AFailedReadBackRepeatsTheLastPicture) {
    CFlakyReadBackDevice device;
    ASSERT_TRUE(device.Open(nullptr, false, 8, 4, 32));
    const std::string file = ::testing::TempDir() + "flaky.avi";
    CVideoRecording recording;
    recording.SetQuiet(true);
    recording.Start(8, 4, 25.0f, file, VideoCodec::Raw, nullptr);
    for (int frame = 0; frame < 6; ++frame) {
        // Blue rises by an eighth per frame, so a picture's blue byte tells which frame it came
        // from: frame 0 gives 1/8 of 255, about 32.
        device.SetClearColor(0, 0, float(frame + 1) / 8.0f, 1);
        recording.CaptureFrame(device, 1);
    }
    recording.Finish();
    CClock::SetFixedStep(false, 0.0f);
    const std::string decoded = RunCommand("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt bgr24 -");
    // Six whole pictures, so a failed read-back must not drop one. The size also has to hold
    // before the indexing below.
    ASSERT_EQ(decoded.size(), 6u * 8 * 4 * 3);
    std::vector<int> blues;
    for (int frame = 0; frame < 6; ++frame) blues.push_back(static_cast<unsigned char>(decoded[frame * 8 * 4 * 3]));
    // Index 2 repeats the 64 of index 1, and index 5 repeats the 160 of index 4. The tolerance of
    // 1 allows for rounding of the clear colour.
    const int expected[6] = {32, 64, 64, 128, 160, 160};  // frames 3 and 6 failed
    for (int frame = 0; frame < 6; ++frame) EXPECT_NEAR(blues[frame], expected[frame], 1) << "frame " << frame;
}

}  // namespace
