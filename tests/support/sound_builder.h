// Sound files built in code for tests, fuzz seeds and benchmarks: PCM and float WAV and a small MOD module.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

enum class WavEncoding { kPcm16, kPcm24, kFloat32, kFloat64 };

// A WAV file of `frames` frames; `sample(frame, channel)` gives each value in -1 .. 1.
std::vector<uint8_t> BuildWav(uint32_t rate, int channels, size_t frames,
                              const std::function<float(size_t frame, int channel)>& sample,
                              WavEncoding encoding = WavEncoding::kPcm16);

// A sine WAV of `seconds` at `hertz`, peak `amplitude` (0 .. 1), the same on every channel.
std::vector<uint8_t> BuildSineWav(uint32_t rate, int channels, double seconds, double hertz, double amplitude,
                                  WavEncoding encoding = WavEncoding::kPcm16);

// A four-channel "M.K." module with one looped square-wave sample, playing `rows` rows of a note on channel 1
// (period 428) at full volume, then ending.
std::vector<uint8_t> BuildSquareModule(int patterns = 1);
