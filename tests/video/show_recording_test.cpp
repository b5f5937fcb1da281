// The player recording the bundled show headless: the same file on every run, sound in step, and a complete
// file when the show stops on an error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/command_run.h"

namespace {


// Runs the player as a separate process and judges it by its exit status, its printed output and
// the file it records, which ffprobe and ffmpeg take apart. The fixture finds the player and the
// bundled show from BinDir and skips the tests when either is out of reach. Some tests run the
// bundled show itself; the others write a small configuration and script to a temporary folder and
// search the demo folder for the rest.
std::string ReadFile(const std::string& name) {
    // A file that can't be opened reads as an empty string; no error is raised.
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShowRecording : public ::testing::Test {
protected:
    void SetUp() override {
        player = BinDir() + "/kyrel";
        demo = BinDir() + "/../demo";
        // An empty BinDir is ruled out as well, since the paths above would then start at the root
        // folder. Skipping in SetUp keeps the test body from running.
        if (BinDir().empty() || access(player.c_str(), X_OK) != 0 || access((demo + "/show.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "the player or the bundled show is not built";
    }
    std::string player, demo;
};

TEST_F(ShowRecording, SameSeedSameFileWithSoundInStep) {
    std::string files[2];
    for (int run = 0; run < 2; ++run) {
        files[run] = ::testing::TempDir() + "show_" + std::to_string(run) + ".avi";
        int status = -1;
        // Both runs get the same size, rate, frame count and seed, so the output path is the one
        // argument that differs.
        RunCommand("cd '" + demo + "' && '" + player + "' --headless --mode 320x240x32 --fps 25 --frames 60 --seed 7 " +
                    "--video-out '" + files[run] + "' 2>&1",
                &status);
        ASSERT_EQ(status, 0);
    }
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
    // video files.
    EXPECT_TRUE(ReadFile(files[0]) == ReadFile(files[1])) << "two recordings differ";
    int status = -1;
    std::string streams = RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,nb_frames "
                                  "-of compact=p=0:nk=1 '" + files[0] + "'", &status);
    // 60 pictures carry 60 * 1764 = 105840 sound frames, as 44100 / 25 = 1764. The sound stream
    // has no size or picture rate, hence 0 and 0/0.
    EXPECT_EQ(streams, "rawvideo|320|240|25/1|60\npcm_s16le|0/0|105840\n");
    // The music is heard in the recording, and it starts one picture late: picture 0 shows time 0 in silence.
    std::string pcm = RunCommand("ffmpeg -v error -i '" + files[0] + "' -map 0:a -f s16le -", &status);
    // A sound frame is two channels of two bytes, so four bytes.
    ASSERT_EQ(pcm.size(), 105840u * 4);
    // The bounds count single 16-bit samples, not stereo frames or bytes. Samples are copied out
    // because a string's bytes need not be aligned for int16_t, and widened so that -32768 has an
    // absolute value.
    auto peak = [&](size_t from, size_t to) {
        int highest = 0;
        for (size_t i = from; i < to; ++i) {
            int16_t value;
            std::memcpy(&value, pcm.data() + i * 2, 2);
            highest = std::max(highest, std::abs(int(value)));
        }
        return highest;
    };
    // 1764 stereo frames are the length of one picture, so the silence must last exactly through
    // picture 0 and the music must follow somewhere after it.
    EXPECT_EQ(peak(0, 1764 * 2), 0);
    EXPECT_GT(peak(1764 * 2, pcm.size() / 2), 1000);
}

TEST_F(ShowRecording, LastPictureIsTheLastFrameDrawn) {
    // Both codecs are lossless, so the picture can be compared byte for byte; a lossy one would
    // differ from the screenshot by its compression.
    for (const char* codec : {"raw", "ffv1"}) {
        SCOPED_TRACE(codec);
        std::string base = ::testing::TempDir() + "drawn_" + codec;
        int status = -1;
        RunCommand("cd '" + demo + "' && '" + player + "' --headless --mode 320x240x32 --fps 25 --frames 40 --seed 2 " +
                    "--codec " + codec + " --video-out '" + base + ".avi' --screenshot '" + base + ".png' 2>&1",
                &status);
        ASSERT_EQ(status, 0);
        // Seeks to 0.04 s before the end, the length of one picture at 25 per second, and decodes
        // a single picture from there.
        std::string recorded = RunCommand("ffmpeg -v error -sseof -0.04 -i '" + base +
                                           ".avi' -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                                       &status);
        std::string drawn = RunCommand("ffmpeg -v error -i '" + base + ".png' -f rawvideo -pix_fmt bgr24 -", &status);
        // Checked first so that two empty outputs, from a decoder that failed twice, can't pass as
        // equal pictures.
        ASSERT_EQ(drawn.size(), 320u * 240 * 3);
        EXPECT_TRUE(recorded == drawn) << "the recording's last picture differs from the screenshot";
    }
}

TEST_F(ShowRecording, ErrorsStillLeaveAWholeFileAndExitWithOne) {
    std::string folder = ::testing::TempDir() + "bad_show";
    RunCommand("mkdir -p '" + folder + "'", nullptr);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the player starts. The search path leads to the demo folder, where the font and skin
    // pictures are looked for.
    std::ofstream(folder + "/DefaultConfig.xml")
        << "<Kyrel><Window Class=\"Kyrel\" Name=\"bad\" Width=\"320\" Height=\"240\"/><FileSystem><Search Path=\"" << demo
        << "/\"/></FileSystem><Startup ID=\"0\"/><Script Name=\"bad.txt\"/><DefaultFont Name=\"font1.png\"/>"
        << "<SimpleStartup><BackImage Name=\"skin_back.png\"/><ButtonMapping Name=\"skin_map.png\"/></SimpleStartup>"
        << "</Kyrel>\n";
    // The script is well formed but names a module that doesn't exist, so the error comes from
    // loading the show and not from parsing it.
    std::ofstream(folder + "/bad.txt") << "PART {\n  MODSTREAM \"missing.mod\";\n  TIME 1 {\n    END ;\n  }\n}\n";
    std::string file = folder + "/bad.avi";
    int status = -1;
    std::string output = RunCommand("'" + player + "' --headless --config '" + folder + "/DefaultConfig.xml' --fps 25 " +
                                     "--video-out '" + file + "' 2>&1",
                                 &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Cannot open [missing.mod]"), std::string::npos) << output;
    // The recording that was cut short must still open and list both its picture and its sound
    // stream.
    std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -of compact=p=0:nk=1 '" + file + "'",
                                &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(probe, "rawvideo\npcm_s16le\n");

    // The same show again, but now the output file can't be created, so the message must be the
    // writer's and not the one about the module.
    output = RunCommand("'" + player + "' --headless --config '" + folder + "/DefaultConfig.xml' --fps 25 " +
                         "--video-out /nonexistent/dir/video.avi 2>&1",
                     &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("VideoOut : Can't open file."), std::string::npos) << output;
}

// --loop: the show starts again when it ends, in one process, and a recording goes on across the loops with
// every picture and its sound.
TEST_F(ShowRecording, ALoopedShowKeepsRecordingAcrossItsLoops) {
    std::string folder = ::testing::TempDir() + "loop_show";
    RunCommand("mkdir -p '" + folder + "'", nullptr);
    std::ofstream(folder + "/DefaultConfig.xml")
        << "<Kyrel><Window Class=\"Kyrel\" Name=\"loop\" Width=\"320\" Height=\"240\"/><FileSystem><Search Path=\""
        << demo << "/\"/></FileSystem><Startup ID=\"0\"/><Script Name=\"loop.txt\"/><DefaultFont Name=\"font1.png\"/>"
        << "</Kyrel>\n";
    // Two parts of 0.2 s: ten pictures a loop at 25 pictures a second.
    std::ofstream(folder + "/loop.txt") << "PART {\n  TIME 0.2 {\n    PARTEND ;\n  }\n}\n"
                                        << "PART {\n  TIME 0.2 {\n    END ;\n  }\n}\n";
    std::string file = folder + "/loop.mkv";
    int status = -1;
    // At about twelve pictures a loop, 34 pictures are two full loops and ten pictures of a third,
    // so the run ends in the middle of a loop.
    std::string output = RunCommand("'" + player + "' --headless --mode 320x240x32 --config '" + folder +
                                     "/DefaultConfig.xml' --fps 25 --loop --frames 34 --video-out '" + file + "' 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << output;
    // A loop takes a dozen pictures (the last of a part and the end of the show take one each).
    for (const char* line : {"playing it again (loop 2)\n", "playing it again (loop 3)\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    // Packets are counted by reading the file through, so the number doesn't depend on what the
    // container's header states.
    std::string probe = RunCommand("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                "-of compact=p=0:nk=1 '" + file + "'",
                                &status);
    EXPECT_EQ(status, 0);
    // Just the first line, the picture stream, is compared; the number of sound packets is left
    // open.
    EXPECT_EQ(probe.substr(0, probe.find('\n')), "video|34") << probe;
    std::string duration = RunCommand("ffprobe -v error -select_streams a -show_entries stream=duration:format=duration "
                                   "-of default=nw=1:nk=1 '" + file + "'", &status);
    // 34 pictures at 25 per second last 1.36 s. The text is searched because the duration may be
    // given for the stream, for the whole file or for both.
    EXPECT_NE(duration.find("1.36"), std::string::npos) << duration;

    // Without recording the summary counts the loops; --quiet says nothing at all.
    output = RunCommand("'" + player + "' --headless --mode 320x240x32 --config '" + folder +
                         "/DefaultConfig.xml' --fps 25 --loop --frames 34 2>&1",
                     &status);
    EXPECT_EQ(status, 0) << output;
    // Loops are counted when they start, so the unfinished third one is included.
    EXPECT_NE(output.find(" in 3 loops (to part "), std::string::npos) << output;
    output = RunCommand("'" + player + "' --headless --mode 320x240x32 --config '" + folder +
                         "/DefaultConfig.xml' --fps 25 --loop --frames 34 --quiet --video-out '" + file + "' 2>&1",
                     &status);
    EXPECT_EQ(status, 0);
    // Error output was joined to normal output by 2>&1, so this covers both.
    EXPECT_EQ(output, "");
}

}  // namespace
