// Starting the player inside the bundled show: a seek lands on the picture of playing there, and a recording
// started there holds the same frames and sound as the same stretch of a whole recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command_run.h"

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SeekRun : public ::testing::Test {
protected:
    void SetUp() override {
        player = BinDir() + "/kyrel";
        demo = BinDir() + "/../demo";
        if (BinDir().empty() || access(player.c_str(), X_OK) != 0 || access((demo + "/show.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "the player or the bundled show is not built";
    }
    // The player in the show's folder, small pictures in fixed steps; exit status 0 expected.
    void Run(const std::string& arguments) {
        int status = -1;
        std::string output = RunCommand("cd '" + demo + "' && '" + player +
                                            "' --headless --quiet --mode 160x120x32 --fps 25 --seed 3 " + arguments +
                                            " 2>&1",
                                        &status);
        ASSERT_EQ(status, 0) << arguments << "\n" << output;
    }
    std::string player, demo;
};

TEST_F(SeekRun, SeekingLandsOnThePictureOfPlayingThere) {
    // Frame N-1 of a part played from its start against a seek to (N-1)/25 s and one frame drawn.
    struct Case {
        const char* what;
        int part;
        int frames;
    } cases[] = {
        {"2D: shatter and the pastilles on the plasma", 2, 410},
        {"3D: the hall with its lamps, halos and mirror ball", 4, 250},
        {"water, slider and grid", 3, 600},
        {"zoom with trails and particles", 3, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string played = ::testing::TempDir() + "seek_played.png";
        const std::string sought = ::testing::TempDir() + "seek_sought.png";
        std::remove(played.c_str());
        std::remove(sought.c_str());
        const std::string part = "--start-part " + std::to_string(c.part);
        Run(part + " --frames " + std::to_string(c.frames) + " --screenshot '" + played + "'");
        Run(part + " --start-time " + std::to_string((c.frames - 1) / 25.0) + " --frames 1 --screenshot '" + sought + "'");
        const std::string a = ReadFile(played), b = ReadFile(sought);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the picture after the seek differs from the played one";
    }
}

TEST_F(SeekRun, AChunkRecordsTheFramesAndSoundOfTheWholeRecording) {
    const std::string whole = ::testing::TempDir() + "seek_whole.avi";
    const std::string chunk = ::testing::TempDir() + "seek_chunk.avi";
    // Seconds 8 to 10 of the show, across the sound of part one's module.
    Run("--codec ffv1 --frames 250 --video-out '" + whole + "'");
    Run("--codec ffv1 --start-time 8 --frames 50 --video-out '" + chunk + "'");
    int status = -1;
    auto frameSums = [&](const std::string& file, const std::string& range) {
        return RunCommand("ffmpeg -v error -i '" + file + "' -map 0:v " + range +
                              " -f framemd5 - | grep -v '^#' | cut -d, -f6",
                          &status);
    };
    std::string wholeFrames = frameSums(whole, "-vf select='gte(n\\,200)'");
    std::string chunkFrames = frameSums(chunk, "");
    ASSERT_EQ(std::count(chunkFrames.begin(), chunkFrames.end(), '\n'), 50) << chunkFrames;
    EXPECT_EQ(std::count(wholeFrames.begin(), wholeFrames.end(), '\n'), 50);
    EXPECT_EQ(wholeFrames, chunkFrames);

    // 8 s of sound at 44100 Hz, four bytes a frame, is where the chunk's sound starts.
    std::string wholeSound = RunCommand("ffmpeg -v error -i '" + whole + "' -map 0:a -f s16le -", &status);
    std::string chunkSound = RunCommand("ffmpeg -v error -i '" + chunk + "' -map 0:a -f s16le -", &status);
    ASSERT_EQ(chunkSound.size(), 2u * 44100 * 4);
    ASSERT_EQ(wholeSound.size(), 10u * 44100 * 4);
    EXPECT_TRUE(wholeSound.substr(8u * 44100 * 4) == chunkSound) << "the chunk's sound differs";
}

TEST_F(SeekRun, ASeekPastTheEndEndsTheShowCleanly) {
    const std::string picture = ::testing::TempDir() + "seek_end.png";
    std::remove(picture.c_str());
    Run("--start-part 5 --start-time 3000 --frames 5 --screenshot '" + picture + "'");
    // The show ends during the seek, before the frames drawn to land on: no frame was drawn, so there is no
    // last frame to keep (a picture here would be one of the show played past its end).
    EXPECT_NE(access(picture.c_str(), F_OK), 0) << "a picture was kept though the show ended before any was drawn";
}

}  // namespace
