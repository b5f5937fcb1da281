// Fuzzes module music loaded from memory and the first seconds of its rendering, and the audio layer that
// takes the same bytes as stream, module and sample.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/audio_layer.h"
#include "platform/audio_decoder.h"
#include "platform/audio_openal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (auto module = OpenModuleDecoder(data, size, 44100, 2, size % 2 == 1, error)) {
        std::vector<int16_t> pcm(4096 * 2);
        for (int chunk = 0; chunk < 20 && module->Read(pcm.data(), 4096) > 0; ++chunk) {
        }
    }
    // Without output the layer still reads and checks everything it is given.
    static std::unique_ptr<CAudioLayer> layer = CreateOpenAlAudioLayer();
    if (AudioHandle music = layer->MusicLoad(data, size, 0)) layer->MusicFree(music);
    if (AudioHandle stream = layer->StreamCreate(data, size, 0)) layer->StreamFree(stream);
    if (AudioHandle sample = layer->SampleLoad(data, size, 1, 0x08)) layer->SampleFree(sample);
    return 0;
}
