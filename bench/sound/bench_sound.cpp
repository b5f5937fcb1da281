// The offline mix of a minute of module music through the audio layer, frame by frame as a recording does,
// against the module decoder rendering the same minute alone.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "../bench_report.h"
#include "base/audio_layer.h"
#include "composer.h"
#include "platform/audio_decoder.h"
#include "platform/audio_openal.h"

namespace {

// Both sides run entirely on this thread (the loopback device mixes in the caller), so its processor time is
// the work itself, whatever else the machine is doing.
double ThreadSeconds(const std::function<void()>& work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
    const std::vector<uint8_t> song = ComposeSong("part1");
    const size_t rate = 44100, perFrame = rate / 25, frames = 60 * 25;
    std::vector<int16_t> pcm(perFrame * 2);
    long checksum = 0;
    // Frames each side produced, and whether any of it was sound: a side that stopped early or mixed only
    // silence did not do the minute's work.
    size_t mixedFrames = 0, aloneFrames = 0;
    bool mixedSound = false, aloneSound = false;
    auto heard = [&] {
        for (int16_t sample : pcm)
            if (sample != 0) return true;
        return false;
    };

    auto mixed = [&] {
        auto layer = CreateOpenAlAudioLayer();
        layer->SetRenderOnDemand(true);
        layer->Init(-1, 11025, kAudioDevice3D);
        layer->Start();
        AudioHandle music = layer->MusicLoad(song.data(), song.size(), 0);
        layer->MusicPlay(music);
        mixedFrames = 0;
        mixedSound = false;
        for (size_t frame = 0; frame < frames; ++frame) {
            if (layer->RenderFrames(pcm.data(), perFrame)) mixedFrames += perFrame;
            checksum += pcm[frame % pcm.size()];
            mixedSound = mixedSound || heard();
        }
    };
    auto alone = [&] {
        std::string error;
        auto module = OpenModuleDecoder(song.data(), song.size(), rate, 2, false, error);
        bench::Expect(module != nullptr, "the module decoder did not open the song: %s", error.c_str());
        aloneFrames = 0;
        aloneSound = false;
        for (size_t frame = 0; frame < frames; ++frame) {
            aloneFrames += module->Read(pcm.data(), perFrame);
            checksum += pcm[frame % pcm.size()];
            aloneSound = aloneSound || heard();
        }
    };
    bench::PairTiming timing{1e30, 1e30};
    for (int round = 0; round < 5; ++round) {
        timing.reference = std::min(timing.reference, ThreadSeconds(alone));
        timing.subject = std::min(timing.subject, ThreadSeconds(mixed));
    }
    std::fprintf(stderr, "mix %.3f s, module alone %.3f s (%ld)\n", timing.subject, timing.reference, checksum);
    bench::Expect(mixedFrames == frames * perFrame && mixedSound, "the mix gave %zu of %zu frames%s", mixedFrames,
                  frames * perFrame, mixedSound ? "" : ", all silent");
    bench::Expect(aloneFrames == frames * perFrame && aloneSound, "the decoder gave %zu of %zu frames%s", aloneFrames,
                  frames * perFrame, aloneSound ? "" : ", all silent");
    return bench::Report("module_minute_mix_vs_decoder_alone", timing, 1.3) ? 0 : 1;
}
