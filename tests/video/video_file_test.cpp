// Recordings written through the video writer, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/avi_writer.h"
#include "base/error.h"
#include "support/command_run.h"

namespace {

// Writes generated pictures and sound through CAviWriter, then checks the files with ffprobe and
// ffmpeg or, for the bitmap header, byte by byte. Picture makes the bottom-up rows the writer
// takes, and TopDown turns them into the order ffmpeg decodes to. A writer is opened, fed pictures
// and sound, and closed or destroyed before its file is read. Refusals arrive from Open as
// CPlainError. The closing tests cover the rate arithmetic that shares sound out among pictures.
std::string Probe(const std::string& file, const char* stream, const char* entries) {
    // With -count_frames the stream is decoded to the end, so nb_read_frames is the number of
    // pictures really there and not a header field.
    std::string text = RunCommand("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                           " -show_entries stream=" + entries + " -of default=noprint_wrappers=1 '" + file + "'");
    return text;
}

// Picture n: a gradient that moves with n, bottom-up rows of blue, green, red.
std::vector<uint8_t> Picture(int width, int height, int n) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + x) * 3];
            // Values wrap at 256: x = 63 in picture 11 gives 263, stored as 7. The three channels
            // follow different formulas, so swapped channels, flipped rows and repeated pictures
            // all change the bytes.
            p[0] = static_cast<uint8_t>(x * 4 + n);
            p[1] = static_cast<uint8_t>(row * 5);
            p[2] = static_cast<uint8_t>(n * 20 + (x ^ row));
        }
    return pixels;
}

// Row r moves to row height - 1 - r, so of 48 rows the first becomes row 47. Rows are taken as
// packed, with no padding: at a width of 64 they are 192 bytes.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& bottomUp, int width, int height) {
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int r = 0; r < height; ++r) std::copy_n(&bottomUp[r * row], row, &out[(height - 1 - r) * row]);
    return out;
}

// One codec and container pair with the stream names ffprobe should report. These can differ from
// the codec asked for: "raw" in an mp4 is stored as h264.
struct Recording {
    const char* codec;
    const char* extension;
    const char* videoCodecName;
    const char* audioCodecName;
    // True where both pictures and sound come back unchanged, which allows a byte comparison of
    // each.
    bool lossless;
};

TEST(VideoFile, RecordingsCarryEveryPictureAndTheirSound) {
    const Recording cases[] = {
        {"raw", "avi", "rawvideo", "pcm_s16le", true}, {"ffv1", "avi", "ffv1", "pcm_s16le", true},
        {"mjpeg", "avi", "mjpeg", "pcm_s16le", false}, {"h264", "avi", "h264", "pcm_s16le", false},
        {"ffv1", "mkv", "ffv1", "pcm_s16le", true},    {"raw", "mkv", "rawvideo", "pcm_s16le", true},
        {"h264", "mp4", "h264", "aac", false},          {"raw", "mp4", "h264", "aac", false},
    };
    const int width = 64, height = 48, pictures = 12;
    for (const Recording& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + "." + c.extension);
        std::string file = ::testing::TempDir() + "recording_" + c.codec + "." + c.extension;
        VideoCodec codec;
        ASSERT_TRUE(ParseVideoCodec(c.codec, codec));
        CAviWriter writer;
        writer.Open(width, height, 25.0f, file, codec, 44100);
        std::vector<uint8_t> expected;
        // Room for one picture's sound at 25 per second, 44100 / 25 = 1764 stereo frames. A slower
        // rate in this test would need a larger buffer.
        std::vector<int16_t> sound(1764 * 2);
        for (int n = 0; n < pictures; ++n) {
            auto picture = Picture(width, height, n);
            writer.WriteFrame(picture.data());
            // A sawtooth from -10000 to 9900, well inside the range of 16 bits.
            for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>((i % 200) * 100 - 10000);
            // The sound is counted with the rate the writer reports, not the float passed to Open,
            // so pictures and sound are divided by the same fraction.
            writer.WriteSound(sound.data(), SoundFramesForPicture(n, 44100, writer.GetRate()));
            auto topDown = TopDown(picture, width, height);
            expected.insert(expected.end(), topDown.begin(), topDown.end());
        }
        // Closed before probing, so that ffprobe sees a finished file.
        writer.Close();
        EXPECT_EQ(Probe(file, "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames"),
                  std::string("codec_name=") + c.videoCodecName + "\nwidth=64\nheight=48\nr_frame_rate=25/1\n" +
                      "nb_read_frames=" + std::to_string(pictures) + "\n");
        EXPECT_EQ(Probe(file, "a:0", "codec_name,sample_rate,channels"),
                  std::string("codec_name=") + c.audioCodecName + "\nsample_rate=44100\nchannels=2\n");
        if (c.lossless) {
            std::string decoded = RunCommand("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt bgr24 -");
            EXPECT_TRUE(decoded == std::string(expected.begin(), expected.end())) << "pictures differ";
            // Exactly the sound written: 12 pictures at 25 per second.
            std::string pcm = RunCommand("ffmpeg -v error -i '" + file + "' -map 0:a -f s16le -");
            // 12 * 1764 * 4 = 84672 bytes; sound padded or cut at the end would change this.
            EXPECT_EQ(pcm.size(), size_t(pictures) * 1764 * 4);
        }
    }
}

TEST(VideoFile, UncompressedAviHasTheBottomUpBitmapHeader) {
    std::string file = ::testing::TempDir() + "header.avi";
    {
        // The inner block destroys the writer, which finishes the file, before the bytes are read
        // below.
        CAviWriter writer;
        writer.Open(32, 16, 25.0f, file, VideoCodec::Raw);
        auto picture = Picture(32, 16, 0);
        writer.WriteFrame(picture.data());
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // Puts a little-endian value together byte by byte. The cast to uint8_t comes first, because a
    // signed char of 0x80 or more would otherwise spread ones into the upper bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // Skips the four letters of the chunk name and its four-byte length.
    const size_t header = strf + 8;
    EXPECT_EQ(u32(header), 44u);        // size
    EXPECT_EQ(u32(header + 4), 32u);    // width
    EXPECT_EQ(u32(header + 8), 16u);    // height, positive: bottom-up
    // Two neighbouring 16-bit fields read as one number: one plane in the low half, 24 bits per
    // pixel in the high half.
    EXPECT_EQ(u32(header + 12), 1u | (24u << 16));  // planes, bit count
    EXPECT_EQ(u32(header + 16), 0u);    // uncompressed
    EXPECT_EQ(u32(header + 20), 32u * 16 * 3);
}

TEST(VideoFile, FractionalRatesAreWrittenExactly) {
    struct Case {
        float fps;
        const char* rate;
    } cases[] = {{29.97f, "30000/1001"}, {12.5f, "25/2"}, {30.0f, "30/1"}};
    for (const Case& c : cases) {
        std::string file = ::testing::TempDir() + "rate.avi";
        {
            CAviWriter writer;
            writer.Open(16, 16, c.fps, file, VideoCodec::Raw);
            auto picture = Picture(16, 16, 0);
            writer.WriteFrame(picture.data());
        }
        // 29.97 has to be stored as 30000/1001, about 29.97003, and not as 2997/100.
        EXPECT_EQ(Probe(file, "v:0", "r_frame_rate"), std::string("r_frame_rate=") + c.rate + "\n");
    }
}

TEST(VideoFile, UnwritablePathsFailWithTheMessage) {
    for (const char* name : {"/nonexistent/dir/video.avi", "", "/proc/video.mkv"}) {
        CAviWriter writer;
        try {
            writer.Open(16, 16, 25.0f, name, VideoCodec::Raw);
            // Reached when Open returns normally, which counts as a failure because an exception
            // is expected.
            ADD_FAILURE() << name;
        } catch (const CPlainError& e) {
            EXPECT_STREQ(e.what(), "VideoOut : Can't open file.") << name;
        }
    }
}

TEST(VideoFile, ContainersRefuseCodecsTheyCannotHold) {
    CAviWriter writer;
    try {
        writer.Open(16, 16, 25.0f, ::testing::TempDir() + "no.mp4", VideoCodec::Ffv1);
        ADD_FAILURE();
    } catch (const CPlainError& e) {
        // The message differs from the one for a file that can't be opened, so a user can tell a
        // wrong codec from a wrong path.
        EXPECT_STREQ(e.what(), "VideoOut : Can't create video stream.");
    }
}

// Whatever refuses the recording (a size the encoder cannot take, a codec the container cannot hold), the
// file it named is not left behind empty.
TEST(VideoFile, RefusedRecordingsLeaveNoFile) {
    struct Case {
        const char* name;
        int width, height;
        VideoCodec codec;
        const char* error;
    } cases[] = {
        {"odd.avi", 17, 15, VideoCodec::H264, "VideoOut : Can't create compressed stream."},
        {"odd.mkv", 321, 240, VideoCodec::H264, "VideoOut : Can't create compressed stream."},
        {"ffv1.mp4", 16, 16, VideoCodec::Ffv1, "VideoOut : Can't create video stream."},
    };
    for (const Case& test : cases) {
        std::string file = ::testing::TempDir() + "refused_" + test.name;
        // Removes what an earlier run may have left; otherwise the last check would find that old
        // file.
        std::remove(file.c_str());
        CAviWriter writer;
        try {
            writer.Open(test.width, test.height, 25.0f, file, test.codec, 44100);
            ADD_FAILURE() << test.name;
        } catch (const CPlainError& e) {
            EXPECT_STREQ(e.what(), test.error) << test.name;
        }
        // A writer whose Open threw must report itself closed.
        EXPECT_FALSE(writer.IsOpen()) << test.name;
        EXPECT_FALSE(std::ifstream(file).good()) << test.name << " was left behind";
    }
}

TEST(VideoRates, ExactFractions) {
    struct Case {
        float fps;
        int numerator, denominator;
    } cases[] = {{25.0f, 25, 1},   {29.97f, 30000, 1001}, {23.976f, 24000, 1001}, {59.94f, 60000, 1001},
                 {12.5f, 25, 2},   {0.0f, 25, 1},         {-3.0f, 25, 1},          {1.0f, 1, 1}};
    for (const Case& c : cases) {
        VideoRate rate = ExactVideoRate(c.fps);
        // Zero and negative rates become 25/1, and the rounded decimals find their exact
        // fractions: 23.976 gives 24000/1001.
        EXPECT_EQ(rate.numerator, c.numerator) << c.fps;
        EXPECT_EQ(rate.denominator, c.denominator) << c.fps;
    }
    // Every rate the player takes has an exact fraction pictures and sound can be divided by.
    for (double fps = kMinimumFrameRate; fps <= kMaximumFrameRate; fps += 0.0137) {
        // The step of 0.0137 lands mostly on rates with no neat fraction, where the result may be
        // off by up to 0.01 but must keep both parts positive.
        VideoRate rate = ExactVideoRate(static_cast<float>(fps));
        ASSERT_GE(rate.numerator, 1) << fps;
        ASSERT_GE(rate.denominator, 1) << fps;
        EXPECT_NEAR(static_cast<double>(rate.numerator) / rate.denominator, fps, 0.01) << fps;
    }
    // Out of that range a rate falls back to the usual one, never to a fraction with a zero numerator.
    for (float fps : {0.001f, 0.0004f, 1e-30f}) EXPECT_EQ(ExactVideoRate(fps).numerator, 25) << fps;
    // A zero numerator gives no sound instead of a division by zero.
    EXPECT_EQ(SoundFramesForPicture(3, 44100, VideoRate{0, 1001}), 0u);
    // The sound of n pictures is exactly n / fps seconds, whatever the rounding of each picture.
    for (VideoRate rate : {VideoRate{30000, 1001}, VideoRate{25, 1}, VideoRate{25, 2}}) {
        size_t total = 0;
        // At 30000/1001 a picture is worth 1471.47 sound frames, so the counts have to vary from
        // picture to picture for the sum to come out right.
        for (uint64_t n = 0; n < 3000; ++n) total += SoundFramesForPicture(n, 44100, rate);
        // For 30000/1001 this is 4414410. The product before the division exceeds 32 bits, hence
        // the ull.
        EXPECT_EQ(total, 3000ull * 44100 * rate.denominator / rate.numerator);
    }
}

}  // namespace
