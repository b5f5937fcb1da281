// Builders of small sound files for the sound tests.
#include "support/sound_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Low byte first, as RIFF files need: 0x1234 becomes 34 12. Bits above 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

}  // namespace

// Writes a 44-byte header and then interleaved values. The callback runs once per value, frame by
// frame and channel by channel within a frame, so one that keeps state can rely on that order.
std::vector<uint8_t> BuildWav(uint32_t rate, int channels, size_t frames,
                              const std::function<float(size_t, int)>& sample, WavEncoding encoding) {
    const bool isFloat = encoding == WavEncoding::kFloat32 || encoding == WavEncoding::kFloat64;
    const uint32_t bytesPerValue = encoding == WavEncoding::kPcm16   ? 2
                                   : encoding == WavEncoding::kPcm24 ? 3
                                   : encoding == WavEncoding::kFloat32 ? 4
                                                                       : 8;
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * bytesPerValue);
    PutText(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data chunk's header. 100 stereo 16-bit frames have 400 data bytes, so
    // 436 goes here and the file has 444 bytes.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVEfmt ");
    Put32(out, 16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    Put16(out, isFloat ? 3 : 1);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, rate);
    Put32(out, rate * channels * bytesPerValue);
    Put16(out, static_cast<uint32_t>(channels * bytesPerValue));
    Put16(out, bytesPerValue * 8);
    PutText(out, "data");
    Put32(out, dataBytes);
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // Limits the float encodings as well, so 1.5 is stored as 1.0 in all four.
            float value = std::clamp(sample(frame, channel), -1.0f, 1.0f);
            switch (encoding) {
            case WavEncoding::kPcm16:
                // Scaling by 32767 keeps both ends in range: 1 becomes 32767 and -1 becomes
                // -32767.
                Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0f))));
                break;
            case WavEncoding::kPcm24: {
                // Only the low three bytes are written, lowest first; two's complement keeps the
                // sign, so -1 is stored as 01 00 80.
                uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 8388607.0f)));
                out.push_back(static_cast<uint8_t>(v));
                Put16(out, (v >> 8) & 0xFFFF);
                break;
            }
            case WavEncoding::kFloat32: {
                uint32_t bits;
                // Copies the bit pattern without a numeric conversion: 1.0 becomes 0x3F800000.
                std::memcpy(&bits, &value, 4);
                Put32(out, bits);
                break;
            }
            case WavEncoding::kFloat64: {
                double wide = value;
                uint64_t bits;
                std::memcpy(&bits, &wide, 8);
                Put32(out, static_cast<uint32_t>(bits));
                Put32(out, static_cast<uint32_t>(bits >> 32));
                break;
            }
            }
        }
    }
    return out;
}

std::vector<uint8_t> BuildSineWav(uint32_t rate, int channels, double seconds, double hertz, double amplitude,
                                  WavEncoding encoding) {
    // Phase advance per frame in radians; 441 Hz at a rate of 44100 repeats every 100 frames.
    const double step = 2.0 * M_PI * hertz / rate;
    return BuildWav(
        rate, channels, static_cast<size_t>(seconds * rate),
        [&](size_t frame, int) { return static_cast<float>(amplitude * std::sin(step * frame)); }, encoding);
}

// Lays out a 1084-byte header, 1024 bytes per pattern and 64 sample bytes, 2172 in all for one
// pattern. patterns must be 1 to 128, because the order table has 128 places.
std::vector<uint8_t> BuildSquareModule(int patterns) {
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "test module", 11);
    const int sampleWords = 32;  // 64 bytes: one square period
    for (int i = 0; i < 31; ++i) {
        uint8_t header[30] = {};
        if (i == 0) {
            std::memcpy(header, "square", 6);
            header[22] = 0;
            // MOD lengths are big-endian counts of 16-bit words, so bytes 22 and 23 say 32 words,
            // or 64 bytes.
            header[23] = sampleWords;
            header[25] = 64;  // volume
            header[29] = sampleWords;  // loop over the whole sample
        } else {
            // A loop length of one word is the format's usual mark for a sample without a loop.
            header[29] = 1;
        }
        out.insert(out.end(), header, header + 30);
    }
    out.push_back(static_cast<uint8_t>(patterns));
    out.push_back(127);
    // The table has 128 entries whatever the song length. Players commonly take the number of
    // stored patterns from its highest entry, so the unused places hold 0.
    for (int i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < patterns ? i : 0));
    PutText(out, "M.K.");
    for (int pattern = 0; pattern < patterns; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                uint8_t cell[4] = {};
                if (channel == 0 && row == 0) {
                    // 428 is 0x1AC, so the cell reads 01 AC 10 00: the period's top bits share the
                    // first byte with the sample number's high nibble.
                    const int period = 428;
                    cell[0] = static_cast<uint8_t>(period >> 8);  // sample 1: high nibble 0
                    cell[1] = static_cast<uint8_t>(period & 0xFF);
                    cell[2] = 0x10;  // sample 1, no effect
                }
                out.insert(out.end(), cell, cell + 4);
            }
        }
    }
    // Samples are signed 8-bit: 32 bytes of 100, then 32 of -100, stored as 0x9C.
    for (int i = 0; i < sampleWords * 2; ++i) out.push_back(static_cast<uint8_t>(i < sampleWords ? 100 : -100));
    return out;
}
