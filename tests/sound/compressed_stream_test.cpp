// OGG and MP3 music, made from a WAV by the ffmpeg program, play through the audio layer like the WAV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/audio_layer.h"
#include "platform/audio_openal.h"
#include "support/sound_builder.h"

namespace {

// Checks that compressed music survives the whole path from file bytes to audible pitch and
// loudness. A generated sine is written to the test's temporary folder, encoded there by ffmpeg
// and read back as bytes, which a freshly made audio layer then plays as a stream. Rendering is on
// demand, so the test pulls the mix itself and measures it without a sound card. An encoder that
// fails yields an empty vector, which the test takes as a reason to skip rather than fail.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& wav, const std::string& extension, const char* codec) {
    const std::string base = ::testing::TempDir() + "compressed_stream";
    {
        // The inner scope closes the file, so all its bytes are on disk before ffmpeg opens it.
        std::ofstream out(base + ".wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    std::string command = "ffmpeg -v error -y -i '" + base + ".wav' -c:a " + codec + " '" + base + "." + extension + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(base + "." + extension, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CompressedStreams, OggAndMp3PlayAtTheirPitch) {
    auto wav = BuildSineWav(44100, 2, 2.0, 441, 0.5);
    for (auto [extension, codec] : {std::pair{"ogg", "libvorbis"}, std::pair{"mp3", "libmp3lame"}}) {
        SCOPED_TRACE(extension);
        auto bytes = Convert(wav, extension, codec);
        if (bytes.empty()) GTEST_SKIP() << "ffmpeg cannot encode " << extension;
        auto layer = CreateOpenAlAudioLayer();
        layer->SetRenderOnDemand(true);
        ASSERT_TRUE(layer->Init(-1, 44100, 0));
        layer->Start();
        AudioHandle stream = layer->StreamCreate(bytes.data(), bytes.size(), kAudioStreamExactSeek);
        ASSERT_NE(stream, 0u);
        uint32_t frequency = 0;
        layer->ChannelGetAttributes(stream, &frequency, nullptr, nullptr);
        EXPECT_EQ(frequency, 44100u);
        layer->StreamPlay(stream, true, 0);
        // Half a second of interleaved stereo: 22050 frames, 44100 values.
        std::vector<int16_t> pcm(44100 / 2 * 2);
        layer->RenderFrames(pcm.data(), pcm.size() / 2);  // encoder delay and the start ramp
        layer->RenderFrames(pcm.data(), pcm.size() / 2);
        double sum = 0;
        int crossings = 0;
        for (size_t i = 0; i < pcm.size(); i += 2) {
            sum += double(pcm[i]) * pcm[i];
            if (i >= 2 && pcm[i - 2] < 0 && pcm[i] >= 0) ++crossings;
        }
        // A sine's RMS is its peak over the square root of two: 0.5 gives about 0.354 of full
        // scale.
        EXPECT_NEAR(std::sqrt(sum / (pcm.size() / 2)) / 32768.0, 0.5 / std::sqrt(2.0), 0.03);
        // The block lasts half a second, so doubling the crossings gives hertz; one crossing more
        // or less moves the result by 2.
        EXPECT_NEAR(crossings * 2, 441, 4);
        // Samples come from the same decoders.
        EXPECT_NE(layer->SampleLoad(bytes.data(), bytes.size(), 1, kAudioSample3D), 0u);
    }
}

}  // namespace
