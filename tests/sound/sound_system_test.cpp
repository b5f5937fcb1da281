// The sound system's calls into the audio layer, checked on a layer that records them.
#include "engine/sound_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "platform/audio_openal.h"
#include "resources/file.h"
#include "support/recording_audio_layer.h"

namespace {

// Runs the sound system against a layer that writes its calls down as text, so argument values and
// call order are checked together. Tests first shape the layer's answers through its public
// fields, then call the sound system and compare the log, the returned values or the error. A new
// fixture per case starts with an empty log and handles that count up from 100. One test uses the
// OpenAL layer instead, where real decoding decides. The log sink and the show clock are shared by
// the whole process, so the tests that set them also put them back.
struct Fixture {
    CRecordingAudioLayer* layer;
    std::unique_ptr<CSoundSystem> sound;
    Fixture() {
        auto recording = std::make_unique<CRecordingAudioLayer>();
        // The raw pointer has to be taken before the move below, which hands ownership to the
        // sound system. It is usable only as long as the sound system keeps the layer alive.
        layer = recording.get();
        sound = std::make_unique<CSoundSystem>(std::move(recording));
    }
};

std::string WriteTempFile(const std::string& name, size_t size) {
    std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned. A second call with the same name replaces the
    // earlier content.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
}

// Kept outside the tests because CaptureLog ignores its context argument and has nowhere else to
// store lines. It has to be cleared before each case.
std::vector<std::string> logLines;
void CaptureLog(void*, const char* text) { logLines.emplace_back(text); }

TEST(SoundSystemInit, TriesThreeDimensionalOutputFirstThenPlainThenFails) {
    struct Case {
        bool accept3D, acceptPlain;
        const char* calls;
        bool says3D, throws;
    } cases[] = {
        {true, true, "SetRenderOnDemand(0)\nInit(-1,11025,4)\nSetBufferLength(2.0)\nStart\n", true, false},
        {false, true, "SetRenderOnDemand(0)\nInit(-1,11025,4)\nInit(-1,44100,0)\nSetBufferLength(2.0)\nStart\n", false,
         false},
        {false, false, "SetRenderOnDemand(0)\nInit(-1,11025,4)\nInit(-1,44100,0)\n", false, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.layer->accept3D = c.accept3D;
        f.layer->acceptPlain = c.acceptPlain;
        logLines.clear();
        SetLogSink(CaptureLog, nullptr);
        if (c.throws) {
            try {
                f.sound->InitOutput();
                ADD_FAILURE() << "no error";
            } catch (const CPlainError& e) {
                EXPECT_STREQ(e.what(), "Can't initialize digital sound system");
            }
        } else {
            f.sound->InitOutput();
        }
        // The expected error is caught above, so the throwing case reaches this line too and the
        // sink is detached before the checks.
        SetLogSink(nullptr, nullptr);
        EXPECT_EQ(f.layer->Joined(), c.calls);
        bool said = std::find(logLines.begin(), logLines.end(), "Using 3D Sound") != logLines.end();
        EXPECT_EQ(said, c.says3D);
    }
}

TEST(SoundSystemPartMusic, StartFollowAndStopInOrder) {
    Fixture f;
    std::string stream = WriteTempFile("music.wav", 100);
    std::string module = WriteTempFile("music.xm", 50);
    auto music = f.sound->StartPartMusic(stream, module);
    music->FollowSpeed(2.0f);
    // Destroying the returned object is what stops and frees both channels, the stream before the
    // module.
    music.reset();
    // The 100 in StreamCreate and the 50 in MusicLoad are file sizes. In the other calls 100 and
    // 101 are the handles of the stream and the module. The speed call turns 44100 into 88200 for
    // both.
    EXPECT_EQ(f.layer->Joined(),
              "StreamCreate(100,0x20000)\nChannelGetAttributes(100)\nStreamPlay(100,1,0)\n"
              "MusicLoad(50,0x0)\nChannelGetAttributes(101)\nGetErrorCode\nMusicPlay(101)\n"
              "ChannelSetAttributes(100,88200,-1,-101)\nChannelSetAttributes(101,88200,-1,-101)\n"
              "ChannelStop(100)\nStreamFree(100)\nChannelStop(101)\nMusicFree(101)\n");
    // The module came last: the level bars follow it.
    EXPECT_EQ(f.sound->GetLevelChannel(), 101u);
}

TEST(SoundSystemPartMusic, FrequencyFollowsPlaybackSpeedPerChannel) {
    struct Case {
        uint32_t frequency;
        float speed;
        // The expected value is frequency times speed, for example 44100 * 0.05 = 2205. No lower
        // limit is applied at that speed.
        int expected;
    } cases[] = {{44100, 2.0f, 88200}, {44100, 0.05f, 2205}, {22050, 1.0f, 22050}, {44100, 0.25f, 11025}};
    for (const Case& c : cases) {
        Fixture f;
        // Must be set before the music starts, because the sound system asks for the channel's
        // frequency at that moment.
        f.layer->frequency = c.frequency;
        auto music = f.sound->StartPartMusic(WriteTempFile("speed.wav", 10), "");
        // Drops the calls made while starting, so the one call left is the speed change. The empty
        // module path means there is no second channel to follow.
        f.layer->calls.clear();
        music->FollowSpeed(c.speed);
        ASSERT_EQ(f.layer->calls.size(), 1u);
        EXPECT_EQ(f.layer->calls[0], "ChannelSetAttributes(100," + std::to_string(c.expected) + ",-1,-101)");
    }
}

TEST(SoundSystemPartMusic, EachChannelKeepsItsOwnFrequency) {
    Fixture f;
    f.layer->frequency = 22050;
    CSoundSystem::MusicAttributes streamAttributes;
    std::string data(10, 'x');
    AudioHandle stream = f.sound->PlayMusicStream(data.data(), data.size(), streamAttributes);
    // Changing the layer's answer between the two starts gives channel 100 a base of 22050 and
    // channels 101 and 102 a base of 44100. At double speed they must reach 44100 and 88200; a
    // single shared base would make them equal.
    f.layer->frequency = 44100;
    auto music = f.sound->StartPartMusic(WriteTempFile("a.wav", 10), WriteTempFile("b.mod", 10));
    f.layer->calls.clear();
    music->FollowSpeed(2.0f);
    EXPECT_EQ(f.layer->calls[0], "ChannelSetAttributes(101,88200,-1,-101)");
    EXPECT_EQ(f.layer->calls[1], "ChannelSetAttributes(102,88200,-1,-101)");
    // A stream started directly has no part object to remember its base, so the caller passes the
    // frequency it got back in streamAttributes.
    f.sound->FollowSpeed(stream, streamAttributes.frequency, 2.0f);
    EXPECT_EQ(f.layer->calls[2], "ChannelSetAttributes(100,44100,-1,-101)");
}

TEST(SoundSystemPartMusic, BadFilesStopTheShowWithTheirMessages) {
    {
        Fixture f;
        try {
            f.sound->StartPartMusic("no/such/music.ogg", "");
            ADD_FAILURE();
        } catch (const CUserException& e) {
            EXPECT_EQ(e.GetMessage(), "Cannot open [no/such/music.ogg]");
        }
    }
    // The same refused file is passed once as the stream and once as the module; both paths must
    // give the same message and leave no level channel behind.
    for (bool module : {false, true}) {
        Fixture f;
        f.layer->acceptData = false;
        std::string path = WriteTempFile("refused.bin", 10);
        try {
            f.sound->StartPartMusic(module ? "" : path, module ? path : "");
            ADD_FAILURE();
        } catch (const CUserException& e) {
            EXPECT_EQ(e.GetMessage(),
                      "Unknown SoundSystem error. [" + path + "] cannot be played: refused by the recording layer");
        }
        EXPECT_EQ(f.sound->GetLevelChannel(), 0u);
    }
}

// On the real layer the decoder says why: the user learns which file to fix and what is wrong with it.
TEST(SoundSystemPartMusic, BrokenMusicNamesTheFileAndTheDecodersReason) {
    for (bool module : {false, true}) {
        CSoundSystem sound(CreateOpenAlAudioLayer());
        std::string path = WriteTempFile(module ? "broken.mod" : "broken.ogg", 3000);
        try {
            sound.StartPartMusic(module ? "" : path, module ? path : "");
            ADD_FAILURE();
        } catch (const CUserException& e) {
            std::string prefix = "Unknown SoundSystem error. [" + path + "] cannot be played: ";
            EXPECT_EQ(e.GetMessage().substr(0, prefix.size()), prefix);
            // The decoder's wording is not fixed here. It is enough that more than five characters
            // of reason follow the exact prefix.
            EXPECT_GT(e.GetMessage().size(), prefix.size() + 5) << e.GetMessage();
        }
    }
}

TEST(SoundSystemLevel, SplitsLeftAndRightAndAverages) {
    struct Case {
        uint32_t level;
        float left, right;
        int average;
    } cases[] = {{90u | (30u << 16), 90, 30, 60}, {128u | (128u << 16), 128, 128, 128}, {kAudioLevelFailed, 0, 0, 0},
                 {0u | (1u << 16), 0, 1, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.layer->level = c.level;
        // Starting from -1 proves that both outputs are written, even when the reading fails and
        // the result is 0.
        float left = -1, right = -1;
        EXPECT_EQ(f.sound->GetLevel(&left, &right), c.average);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(SoundSystemLoadingSample, RampsOnTheShowClockWhileRecording) {
    Fixture f;
    f.layer->accept3D = true;
    f.sound->InitOutput(true);
    // With a fixed step of 10 frames per second, frame N stands for N / 10 seconds, so the ramps
    // depend on frame numbers and not on how fast the test runs.
    CClock::SetFixedStep(true, 10.0f);
    CClock::SetFrame(0);
    std::string data(20, 's');
    f.layer->calls.clear();
    auto sample = f.sound->StartLoadingSample(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    int16_t pcm[8];
    // 2 s of ramp up at 10 frames per second, then hold.
    for (unsigned frame = 1; frame <= 25; ++frame) {
        CClock::SetFrame(frame);
        f.sound->RenderRecording(CClock::Now(), pcm, 2);
    }
    auto volumes = [&] {
        std::vector<int> found;
        for (const auto& call : f.layer->calls) {
            int channel, frequency, volume, pan;
            // Only calls with all four numbers match, so loading, playing and stopping are left
            // out of the list.
            if (std::sscanf(call.c_str(), "ChannelSetAttributes(%d,%d,%d,%d)", &channel, &frequency, &volume, &pan) == 4)
                found.push_back(volume);
        }
        return found;
    };
    std::vector<int> up;
    // Two seconds at 10 frames per second make 20 steps of 5. Frames 21 to 25 must add no volume
    // call, since the lists are compared whole.
    for (int v = 5; v <= 100; v += 5) up.push_back(v);
    EXPECT_EQ(volumes(), up);
    EXPECT_EQ(f.layer->calls[0], "SampleLoad(20,1,0x44)");
    EXPECT_EQ(f.layer->calls[1], "SamplePlay(100)");
    sample->Finish();
    sample.reset();  // the part forgets it; the fade goes on
    for (unsigned frame = 26; frame <= 40; ++frame) {
        CClock::SetFrame(frame);
        f.sound->RenderRecording(CClock::Now(), pcm, 2);
    }
    std::vector<int> all = up;
    // The fade takes one second: frame 26 gives 90 and frame 35 gives 0. The remaining frames up
    // to 40 must add nothing.
    for (int v = 90; v >= 0; v -= 10) all.push_back(v);
    EXPECT_EQ(volumes(), all);
    auto stop = std::find(f.layer->calls.begin(), f.layer->calls.end(), "ChannelStop(101)");
    ASSERT_NE(stop, f.layer->calls.end());
    // The sample may be freed only after its channel has stopped, and the count below makes sure
    // this happens once although rendering goes on after the fade.
    EXPECT_EQ(*(stop + 1), "SampleFree(100)");
    EXPECT_EQ(std::count(f.layer->calls.begin(), f.layer->calls.end(), "SampleFree(100)"), 1);
    CClock::SetFixedStep(false, 0.0f);
}

TEST(SoundSystemLoadingSample, RefusedSampleStopsTheShow) {
    Fixture f;
    f.layer->acceptData = false;
    unsigned char data[4] = {};
    EXPECT_THROW(f.sound->StartLoadingSample(data, sizeof data), CUserException);
}

}  // namespace
