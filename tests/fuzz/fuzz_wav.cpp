// Fuzzes the sound decoding of streams and samples from memory (WAV, OGG, MP3 and the rest libsndfile reads).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto decoder = OpenSoundDecoder(std::vector<uint8_t>(data, data + size), error);
    if (!decoder) return 0;
    // A long sound only slows the fuzzer; what matters is that every read stays inside the bytes.
    std::vector<int16_t> pcm;
    DecodeWhole(*decoder, 1 << 18, pcm, error);
    decoder->Rewind();
    int16_t frames[512];
    decoder->Read(frames, 256);
    return 0;
}
