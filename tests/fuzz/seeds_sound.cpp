// Seeds for the sound fuzz targets: WAV files and a module built in code.
#include "fuzz_seeds.h"
#include "support/sound_builder.h"

namespace {

const FuzzSeedRegistrar kWav("fuzz_wav", [] {
    return FuzzSeeds{
        BuildSineWav(44100, 2, 0.05, 440, 0.5),
        BuildSineWav(8000, 1, 0.1, 300, 0.9),
        BuildWav(22050, 4, 100, [](size_t frame, int channel) { return 0.01f * float((frame + channel) % 50); }),
    };
});

const FuzzSeedRegistrar kMusic("fuzz_music", [] {
    return FuzzSeeds{BuildSquareModule(1), BuildSquareModule(3), BuildSineWav(11025, 1, 0.05, 200, 0.5)};
});

}  // namespace
