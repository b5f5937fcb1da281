// Decoders that turn sound files held in memory into 16-bit PCM: libsndfile for streams, libopenmpt for modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAudioDecoder {
public:
    virtual ~CAudioDecoder() = default;
    // 1 or 2: files with more channels give their first two.
    int GetChannels() const { return m_channels; }
    uint32_t GetRate() const { return m_rate; }
    // Up to `frames` interleaved frames into `out`; 0 at the end.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    // Back to the start; false when the source cannot go back.
    virtual bool Rewind() = 0;

protected:
    int m_channels = 2;
    uint32_t m_rate = 44100;
};

// WAV, OGG, MP3 and the other formats libsndfile reads. Null with the reason in `error` when refused.
std::unique_ptr<CAudioDecoder> OpenSoundDecoder(std::vector<uint8_t> bytes, std::string& error);

// MOD, S3M, XM, IT, MTM, rendered at `rate` in `channels` (1 or 2). `loop` repeats the song for ever.
std::unique_ptr<CAudioDecoder> OpenModuleDecoder(const void* data, size_t length, uint32_t rate, int channels,
                                                 bool loop, std::string& error);

// Decodes a whole sound into `pcm` (interleaved, `channels` per frame), at most `maxFrames` frames.
bool DecodeWhole(CAudioDecoder& decoder, size_t maxFrames, std::vector<int16_t>& pcm, std::string& error);
