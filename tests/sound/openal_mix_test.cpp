// The OpenAL layer's mix, rendered on the loopback device and measured sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/audio_layer.h"
#include "platform/audio_decoder.h"
#include "platform/audio_openal.h"
#include "support/sound_builder.h"

namespace {

// Plays generated sounds through the audio layer and judges the mixed samples by their loudness
// and pitch. A fixture opens the layer with rendering on demand, so sound time advances by the
// length of each block a test asks for and not by the wall clock. Tests usually render a short
// block and drop it after a change, then measure the next one once the level has settled. The
// order matters: rendering on demand is chosen before the device is initialised, and the layer is
// started before any block is pulled. The last test leaves the layer out and examines a decoder
// directly.
struct Mix {
    std::unique_ptr<CAudioLayer> layer = CreateOpenAlAudioLayer();
    Mix() {
        layer->SetRenderOnDemand(true);
        EXPECT_TRUE(layer->Init(-1, 11025, kAudioDevice3D));
        layer->Start();
    }
    // The block is sized from the layer's own output rate, which need not be the 11025 asked for
    // in Init. The frame count is cut to a whole number before doubling for stereo, so the buffer
    // never ends on half a frame.
    std::vector<int16_t> Render(double seconds) {
        std::vector<int16_t> pcm(static_cast<size_t>(seconds * layer->GetOutputRate()) * 2);
        EXPECT_TRUE(layer->RenderFrames(pcm.data(), pcm.size() / 2));
        return pcm;
    }
};

// Root mean square of one side of an interleaved stereo block, as a fraction of full scale: a sine
// peaking at 0.5 gives about 0.354. The block must hold at least one frame, as the sum is divided
// by the frame count.
double Rms(const std::vector<int16_t>& pcm, int channel) {
    double sum = 0;
    for (size_t i = channel; i < pcm.size(); i += 2) sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / (pcm.size() / 2)) / 32768.0;
}

// Upward zero crossings per second on one channel.
double Pitch(const std::vector<int16_t>& pcm, int channel, uint32_t rate) {
    int crossings = 0;
    // Starts at the channel's second sample, so that i - 2 is the same channel one frame earlier.
    // A step from below zero to zero or above counts once per cycle, even when a sample lands
    // exactly on zero.
    for (size_t i = channel + 2; i < pcm.size(); i += 2)
        if (pcm[i - 2] < 0 && pcm[i] >= 0) ++crossings;
    return crossings / (double(pcm.size() / 2) / rate);
}

TEST(OpenAlMix, StreamPlaysAtItsLevelVolumeAndFrequency) {
    // Changing the frequency changes the playing speed and so the pitch: 88200 on a 44100 Hz file
    // doubles 441 to 882 Hz, and 22050 halves it to 220.5. Volume is a linear percentage, so 50
    // halves the RMS.
    struct Case {
        int volume;
        int frequency;  // 0: the stream's own
        double rms;
        double hertz;
    } cases[] = {{100, 0, 0.5 / std::sqrt(2.0), 441}, {50, 0, 0.25 / std::sqrt(2.0), 441}, {100, 88200, 0.5 / std::sqrt(2.0), 882},
                 {100, 22050, 0.5 / std::sqrt(2.0), 220.5}};
    // Four seconds leave room for the fastest case, which uses up 2.2 seconds of the file in 1.1
    // seconds of output.
    auto wav = BuildSineWav(44100, 2, 4.0, 441, 0.5);
    for (const Case& c : cases) {
        Mix mix;
        AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), kAudioStreamExactSeek);
        ASSERT_NE(stream, 0u);
        uint32_t frequency = 0, volume = 0;
        int pan = 1;
        ASSERT_TRUE(mix.layer->ChannelGetAttributes(stream, &frequency, &volume, &pan));
        EXPECT_EQ(frequency, 44100u);
        EXPECT_EQ(volume, 100u);
        EXPECT_EQ(pan, 0);
        mix.layer->ChannelSetAttributes(stream, c.frequency, c.volume, kAudioKeepPan);
        ASSERT_TRUE(mix.layer->StreamPlay(stream, true, 0));
        mix.Render(0.1);  // past the gain ramp
        auto pcm = mix.Render(1.0);
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(Rms(pcm, channel), c.rms, 0.02) << c.volume << " " << c.frequency;
            EXPECT_NEAR(Pitch(pcm, channel, mix.layer->GetOutputRate()), c.hertz, 3.0);
        }
        uint32_t level = mix.layer->ChannelGetLevel(stream);
        // The level packs two peaks into 16 bits each, on a scale where 128 is full. A peak of 0.5
        // gives 64 at volume 100 and 32 at volume 50.
        int expected = static_cast<int>(0.5 * 128 * c.volume / 100);
        EXPECT_NEAR(int(level & 0xFFFF), expected, 2);
        EXPECT_NEAR(int(level >> 16), expected, 2);
    }
}

TEST(OpenAlMix, StoppedAndFreedChannelsFallSilent) {
    Mix mix;
    auto wav = BuildSineWav(22050, 1, 2.0, 300, 0.8);
    AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), 0);
    mix.layer->StreamPlay(stream, true, 0);
    EXPECT_GT(Rms(mix.Render(0.2), 0), 0.3);
    mix.layer->ChannelStop(stream);
    // Lets the sound still fading after the stop pass, so that the next block measures silence
    // alone.
    mix.Render(0.05);
    EXPECT_LT(Rms(mix.Render(0.2), 0), 0.001);
    // A stopped stream still has a valid handle and reports level 0. Once freed, the same handle
    // gives the failure value, and freeing it again is refused.
    EXPECT_EQ(mix.layer->ChannelGetLevel(stream), 0u);
    EXPECT_TRUE(mix.layer->StreamFree(stream));
    EXPECT_EQ(mix.layer->ChannelGetLevel(stream), kAudioLevelFailed);
    EXPECT_FALSE(mix.layer->StreamFree(stream));
}

TEST(OpenAlMix, StreamEndsWhenItsDataEnds) {
    Mix mix;
    auto wav = BuildSineWav(44100, 2, 0.3, 441, 0.5);
    AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), 0);
    mix.layer->StreamPlay(stream, true, 0);
    auto pcm = mix.Render(0.5);
    // The first 10000 frames must lie inside the 0.3 seconds of sound and the last 4000 after it.
    // At 44100 Hz, for example, they cover 0 to 0.227 and about 0.41 to 0.5 seconds. The
    // half-second block has to hold at least 10000 frames, so this needs an output rate of 20000
    // or more.
    EXPECT_GT(Rms(std::vector<int16_t>(pcm.begin(), pcm.begin() + 2 * 10000), 0), 0.3);
    EXPECT_LT(Rms(std::vector<int16_t>(pcm.end() - 2 * 4000, pcm.end()), 0), 0.001);
    // Nobody stopped the stream: running out of data is enough to make it inactive.
    EXPECT_FALSE(mix.layer->ChannelIsActive(stream));
}

TEST(OpenAlMix, ModuleMusicPlaysAndGivesLevels) {
    Mix mix;
    auto module = BuildSquareModule();
    AudioHandle music = mix.layer->MusicLoad(module.data(), module.size(), 0);
    ASSERT_NE(music, 0u);
    uint32_t frequency = 0;
    mix.layer->ChannelGetAttributes(music, &frequency, nullptr, nullptr);
    // A module has no sample rate of its own to report, so its frequency is the rate of the mix.
    EXPECT_EQ(frequency, mix.layer->GetOutputRate());
    mix.layer->MusicPlay(music);
    auto pcm = mix.Render(0.5);
    EXPECT_GT(Rms(pcm, 0), 0.05);
    uint32_t level = mix.layer->ChannelGetLevel(music);
    EXPECT_GT(level & 0xFFFF, 5u);
    EXPECT_LE(level & 0xFFFF, 128u);
    // Period 428 plays the 64-byte square at 8287 Hz: about 129 cycles per second.
    EXPECT_NEAR(Pitch(pcm, 0, mix.layer->GetOutputRate()), 129.5, 4.0);
}

TEST(OpenAlMix, ThreeDimensionalSampleIsHeardFromItsSide) {
    Mix mix;
    auto wav = BuildSineWav(44100, 1, 1.0, 500, 0.7);
    AudioHandle sample = mix.layer->SampleLoad(wav.data(), wav.size(), 1, kAudioSample3D | kAudioLoop);
    ASSERT_NE(sample, 0u);
    AudioSampleInfo info;
    ASSERT_TRUE(mix.layer->SampleGetInfo(sample, info));
    // The source sits 5 units away, between the two distances, so it is neither at the near limit
    // nor at the far one.
    info.minDistance = 2.0f;
    info.maxDistance = 100.0f;
    ASSERT_TRUE(mix.layer->SampleSetInfo(sample, info));
    AudioVector right{5.0f, 0.0f, 0.0f};
    AudioHandle channel = mix.layer->SamplePlay3D(sample, &right, nullptr, nullptr);
    ASSERT_NE(channel, 0u);
    AudioVector origin, front{0, 0, 1}, top{0, 1, 0};
    // With the listener facing +z and +y up, this layer takes +x as the right-hand side. OpenAL's
    // own axes are right-handed and would put +x on the left, so a lost conversion would swap the
    // sides and fail the comparison below.
    mix.layer->Set3DPosition(&origin, nullptr, &front, &top);
    mix.layer->Apply3D();
    mix.Render(0.1);
    auto pcm = mix.Render(0.3);
    EXPECT_GT(Rms(pcm, 1), 2.0 * Rms(pcm, 0));
    // One playback at a time: a second one is refused while the first plays.
    EXPECT_EQ(mix.layer->SamplePlay3D(sample, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(mix.layer->GetErrorCode(), kAudioErrorNoChannel);
    // Freeing the sample also ends the playback started from it, without a separate stop.
    EXPECT_TRUE(mix.layer->SampleFree(sample));
    mix.Render(0.05);
    EXPECT_LT(Rms(mix.Render(0.1), 1), 0.001);
}

TEST(OpenAlMix, PlainSampleLoopsAtFullLevelOnBothSides) {
    Mix mix;
    // 0.05 seconds at 400 Hz is exactly 20 cycles, so the loop joins without a jump that would
    // disturb the RMS.
    auto wav = BuildSineWav(44100, 1, 0.05, 400, 0.5);
    AudioHandle sample = mix.layer->SampleLoad(wav.data(), wav.size(), 1, kAudioLoop | kAudioVolumeAdaptive);
    AudioHandle channel = mix.layer->SamplePlay(sample);
    mix.Render(0.1);
    auto pcm = mix.Render(0.5);  // ten times the sample's length
    // A mono sample reaches both sides at its full level; centring it takes nothing away.
    EXPECT_NEAR(Rms(pcm, 0), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(Rms(pcm, 1), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_TRUE(mix.layer->ChannelIsActive(channel));
}

TEST(OpenAlMix, EveryWavEncodingPlaysAtItsOwnLevel) {
    const WavEncoding encodings[] = {WavEncoding::kPcm16, WavEncoding::kPcm24, WavEncoding::kFloat32,
                                     WavEncoding::kFloat64};
    for (WavEncoding encoding : encodings) {
        auto wav = BuildSineWav(44100, 2, 1.5, 441, 0.5, encoding);
        Mix mix;
        AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), 0);
        ASSERT_NE(stream, 0u) << static_cast<int>(encoding);
        mix.layer->StreamPlay(stream, true, 0);
        mix.Render(0.1);
        auto pcm = mix.Render(1.0);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(Rms(pcm, channel), 0.5 / std::sqrt(2.0), 0.02) << static_cast<int>(encoding);
        AudioHandle sample = mix.layer->SampleLoad(wav.data(), wav.size(), 1, 0);
        ASSERT_NE(sample, 0u);
        // The stream goes before the sample starts, otherwise the two would add up in the block
        // measured next.
        mix.layer->StreamFree(stream);
        mix.layer->SamplePlay(sample);
        mix.Render(0.1);
        EXPECT_NEAR(Rms(mix.Render(0.5), 0), 0.5 / std::sqrt(2.0), 0.02) << static_cast<int>(encoding);
    }
}

TEST(OpenAlMix, PannedSamplesAreHeardOnTheirSide) {
    // Pan runs from -100 to 100. The side it leans to keeps its full level and the other falls in
    // a straight line: 50 leaves the left at 0.5, and -60 leaves the right at 1 - 0.6 = 0.4.
    struct Case {
        int channels;
        int pan;
        bool whilePlaying;  // set through the playing channel rather than the sample's info
        double left, right;  // expected fractions of the centred level
    } cases[] = {{1, -100, false, 1, 0},  {1, 100, false, 0, 1},   {1, 50, false, 0.5, 1},
                 {2, -100, false, 1, 0},  {2, 100, true, 0, 1},    {1, -60, true, 1, 0.4},
                 {1, 0, false, 1, 1}};
    for (const Case& c : cases) {
        Mix mix;
        auto wav = BuildSineWav(44100, c.channels, 0.25, 400, 0.5);
        AudioHandle sample = mix.layer->SampleLoad(wav.data(), wav.size(), 1, kAudioLoop);
        ASSERT_NE(sample, 0u);
        AudioSampleInfo info;
        ASSERT_TRUE(mix.layer->SampleGetInfo(sample, info));
        if (!c.whilePlaying) info.pan = c.pan;
        ASSERT_TRUE(mix.layer->SampleSetInfo(sample, info));
        AudioHandle channel = mix.layer->SamplePlay(sample);
        ASSERT_NE(channel, 0u);
        mix.Render(0.1);
        if (c.whilePlaying) {
            // The two keep values leave frequency and volume as they are, so the pan is the one
            // thing changed under the running sound.
            ASSERT_TRUE(mix.layer->ChannelSetAttributes(channel, kAudioKeepFrequency, kAudioKeepVolume, c.pan));
            mix.Render(0.05);
        }
        auto pcm = mix.Render(0.5);
        const double centred = 0.5 / std::sqrt(2.0);
        EXPECT_NEAR(Rms(pcm, 0), c.left * centred, 0.02) << c.channels << " channels, pan " << c.pan;
        EXPECT_NEAR(Rms(pcm, 1), c.right * centred, 0.02) << c.channels << " channels, pan " << c.pan;
        // The pan is read from the playing channel in both kinds of case, so one set in the
        // sample's info must have been passed on to its playback.
        int pan = 0;
        mix.layer->ChannelGetAttributes(channel, nullptr, nullptr, &pan);
        EXPECT_EQ(pan, c.pan);
    }
}

TEST(OpenAlMix, RefusedDataGivesNoHandle) {
    auto wav = BuildSineWav(44100, 2, 0.1, 441, 0.5);
    // Twenty bytes hold the 12-byte RIFF header and the 8-byte header of the first chunk, but none
    // of that chunk's contents.
    std::vector<uint8_t> truncatedHeader(wav.begin(), wav.begin() + 20);
    std::vector<uint8_t> noise(3000);
    // A fixed byte pattern, beginning 13, 252, 235, keeps the rejected data the same in each run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 + 13);
    auto module = BuildSquareModule();
    std::vector<uint8_t> truncatedModule(module.begin(), module.begin() + 600);
    Mix mix;
    for (const auto* data : {&truncatedHeader, &noise}) {
        EXPECT_EQ(mix.layer->StreamCreate(data->data(), data->size(), 0), 0u);
        // Read straight after StreamCreate, before the loads below can set an error of their own.
        EXPECT_EQ(mix.layer->GetErrorCode(), kAudioErrorFormat);
        EXPECT_EQ(mix.layer->SampleLoad(data->data(), data->size(), 1, 0), 0u);
        EXPECT_EQ(mix.layer->MusicLoad(data->data(), data->size(), 0), 0u);
    }
    // A module is not a stream, and a WAV is not a module.
    EXPECT_EQ(mix.layer->MusicLoad(wav.data(), wav.size(), 0), 0u);
    EXPECT_EQ(mix.layer->StreamCreate(module.data(), module.size(), 0), 0u);
    EXPECT_EQ(mix.layer->MusicLoad(truncatedModule.data(), truncatedModule.size(), 0), 0u);
    // Empty input is refused like damaged input, and 0, the value returned for a refusal, is
    // itself not a usable channel.
    EXPECT_EQ(mix.layer->StreamCreate(nullptr, 0, 0), 0u);
    EXPECT_EQ(mix.layer->ChannelGetLevel(0), kAudioLevelFailed);
}

TEST(OpenAlMix, SameCallsGiveTheSameSamples) {
    auto wav = BuildSineWav(32000, 2, 1.0, 333, 0.6);
    auto module = BuildSquareModule();
    std::vector<int16_t> runs[2];
    for (auto& run : runs) {
        // A new layer for each run, so nothing from the first can carry over into the second.
        Mix mix;
        AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), 0);
        AudioHandle music = mix.layer->MusicLoad(module.data(), module.size(), 0);
        mix.layer->StreamPlay(stream, true, 0);
        mix.layer->MusicPlay(music);
        for (int frame = 0; frame < 25; ++frame) {
            // Frequency climbs from 32000 to 44000 and volume drops from 100 to 76 over the 25
            // frames, so resampling and gain changes must repeat exactly too, not just steady
            // playback.
            mix.layer->ChannelSetAttributes(stream, 32000 + frame * 500, 100 - frame, kAudioKeepPan);
            auto pcm = mix.Render(1.0 / 25);
            run.insert(run.end(), pcm.begin(), pcm.end());
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(OpenAlMix, StreamsGoOnFromASetPositionAndHoldWhilePaused) {
    // A second of silence, then a second of a 441 Hz tone.
    auto wav = BuildWav(44100, 2, 88200, [](size_t frame, int) {
        return frame < 44100 ? 0.0f : 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * frame / 44100.0));
    });
    Mix mix;
    AudioHandle stream = mix.layer->StreamCreate(wav.data(), wav.size(), 0);
    ASSERT_TRUE(mix.layer->StreamPlay(stream, true, 0));
    EXPECT_LT(Rms(mix.Render(0.3), 0), 0.001);
    // Into the tone, back to the silence, and past the end.
    ASSERT_TRUE(mix.layer->ChannelSetPosition(stream, 1.2));
    mix.Render(0.05);
    EXPECT_NEAR(Rms(mix.Render(0.3), 0), 0.5 / std::sqrt(2.0), 0.02);
    ASSERT_TRUE(mix.layer->ChannelSetPosition(stream, 0.1));
    mix.Render(0.05);
    EXPECT_LT(Rms(mix.Render(0.3), 0), 0.001);
    // Tells a held position from a muted one. Playback reaches 1.55 seconds before the pause and,
    // if held, is measured from 1.6 to 1.8, inside the tone. Had the stream run on through the
    // 0.35 paused seconds, the measurement would cover 1.95 to 2.15, mostly past the end, and the
    // RMS would be too low.
    ASSERT_TRUE(mix.layer->ChannelSetPosition(stream, 1.5));
    mix.Render(0.05);
    ASSERT_TRUE(mix.layer->Pause(true));
    mix.Render(0.05);
    EXPECT_LT(Rms(mix.Render(0.3), 0), 0.001);
    ASSERT_TRUE(mix.layer->Pause(false));
    mix.Render(0.05);
    EXPECT_NEAR(Rms(mix.Render(0.2), 0), 0.5 / std::sqrt(2.0), 0.02);
    // A position beyond the two-second file is accepted and leaves silence, while a negative
    // position or an unknown handle is refused.
    ASSERT_TRUE(mix.layer->ChannelSetPosition(stream, 5.0));
    mix.Render(0.05);
    EXPECT_LT(Rms(mix.Render(0.2), 0), 0.001);
    EXPECT_FALSE(mix.layer->ChannelSetPosition(stream, -1.0));
    EXPECT_FALSE(mix.layer->ChannelSetPosition(stream + 1000, 1.0));
    // A module is decoded up to the position: a second in, it still plays its note.
    auto module = BuildSquareModule(4);
    AudioHandle music = mix.layer->MusicLoad(module.data(), module.size(), 0);
    ASSERT_TRUE(mix.layer->MusicPlay(music));
    ASSERT_TRUE(mix.layer->ChannelSetPosition(music, 1.0));
    EXPECT_NEAR(Pitch(mix.Render(0.5), 0, mix.layer->GetOutputRate()), 129.5, 4.0);
}

TEST(OpenAlMix, WithoutOutputEverythingLoadsAndNothingSounds) {
    // Neither Init nor Start is called here, so the layer has no device to mix on; loading and
    // playing still report success.
    auto layer = CreateOpenAlAudioLayer();
    auto wav = BuildSineWav(44100, 2, 0.2, 441, 0.5);
    AudioHandle stream = layer->StreamCreate(wav.data(), wav.size(), 0);
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(layer->StreamPlay(stream, true, 0));
    EXPECT_EQ(layer->ChannelGetLevel(stream), 0u);
    // Filled with 7 so that the zeros found afterwards prove the failed render cleared the buffer.
    // The 200 values are 100 stereo frames.
    std::vector<int16_t> pcm(200, 7);
    EXPECT_FALSE(layer->RenderFrames(pcm.data(), 100));
    EXPECT_EQ(pcm, std::vector<int16_t>(200, 0));
}

TEST(AudioDecoder, WideFilesKeepTheirFirstTwoChannels) {
    // The four channels carry constant levels of 0.1, 0.2, 0.3 and 0.4, so the decoded values show
    // which channels were kept.
    auto wav = BuildWav(8000, 4, 100, [](size_t, int channel) { return 0.1f * (channel + 1); });
    std::string error;
    auto decoder = OpenSoundDecoder(wav, error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->GetChannels(), 2);
    std::vector<int16_t> pcm;
    ASSERT_TRUE(DecodeWhole(*decoder, 1000, pcm, error));
    ASSERT_EQ(pcm.size(), 200u);
    // 0.1 and 0.2 of 32767 are about 3277 and 6553. Mixing the other two channels in would have
    // raised both.
    EXPECT_NEAR(pcm[0], 3277, 2);
    EXPECT_NEAR(pcm[1], 6553, 2);
}

}  // namespace
