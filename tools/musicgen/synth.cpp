// Additive and noise synthesis of the generated music's instruments.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleRate = 8287.0;  // what period 428 plays a sample at
constexpr int kCycle = 64;

// A fixed generator: the music is the same on every build.
uint32_t g_noise = 0x2545F491u;
// An xorshift step, whose state never reaches zero from a non-zero seed; the result is scaled to
// -1 .. 1. The state is shared, so the snare and the hi-hat get other bytes when they are made in
// another order or more than once.
double Noise() {
    g_noise ^= g_noise << 13;
    g_noise ^= g_noise >> 17;
    g_noise ^= g_noise << 5;
    return (g_noise / 4294967295.0) * 2.0 - 1.0;
}

// Clamping first makes a sum that is too loud flatten at 127 instead of wrapping round to the
// opposite sign.
int8_t ToByte(double value) { return static_cast<int8_t>(std::lround(std::clamp(value, -1.0, 1.0) * 127.0)); }

// The wave function takes its phase in cycles, not radians, running from 0 up to `cycles`. The
// whole sample is the loop, so the wave must repeat after that many cycles or the seam clicks.
// Multiples of 64 bytes also keep the even length WriteModule demands.
ModuleSample Looped(const char* name, int cycles, int volume, double (*wave)(double phase)) {
    ModuleSample sample;
    sample.name = name;
    sample.volume = volume;
    for (int i = 0; i < kCycle * cycles; ++i) sample.data.push_back(ToByte(wave(double(i) / kCycle)));
    sample.loopStart = 0;
    sample.loopLength = sample.data.size();
    return sample;
}

}  // namespace

ModuleSample MakeKick() {
    ModuleSample sample;
    sample.name = "kick";
    double phase = 0.0;
    const int length = 2400;
    for (int i = 0; i < length; ++i) {
        double t = i / kSampleRate;
        // The pitch drops from 155 Hz towards 45 Hz, reaching about 50 Hz after 0.1 s. Because it
        // changes, the phase is summed step by step; multiplying the current frequency by t would
        // bend the sweep.
        double hertz = 45.0 + 110.0 * std::exp(-t * 30.0);
        phase += 2.0 * kPi * hertz / kSampleRate;
        double envelope = std::exp(-t * 9.0);
        sample.data.push_back(ToByte(std::sin(phase) * envelope * 1.1));
    }
    return sample;
}

ModuleSample MakeSnare() {
    ModuleSample sample;
    sample.name = "snare";
    double low = 0.0;
    for (int i = 0; i < 1800; ++i) {
        double t = i / kSampleRate;
        double noise = Noise();
        // A one-pole low-pass: each step moves halfway to the new noise value, which takes the
        // edge off the hiss.
        low += (noise - low) * 0.5;
        double tone = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 30.0);
        sample.data.push_back(ToByte((low * 0.8 * std::exp(-t * 14.0)) + tone * 0.6));
    }
    return sample;
}

ModuleSample MakeHihat() {
    ModuleSample sample;
    sample.name = "hihat";
    double previous = 0.0;
    for (int i = 0; i < 500; ++i) {
        double t = i / kSampleRate;
        double noise = Noise();
        double high = noise - previous;  // keeps the hiss, drops the rumble
        previous = noise;
        // The difference of two noise values spans -2 .. 2, so half of it fits the range again.
        sample.data.push_back(ToByte(high * 0.5 * std::exp(-t * 60.0)));
    }
    return sample;
}

ModuleSample MakeBass() {
    return Looped("bass", 1, 58, [](double phase) {
        double value = 0.0;
        // Weights of 1/harmonic are those of a sawtooth, cut off after eight partials.
        for (int harmonic = 1; harmonic <= 8; ++harmonic) value += std::sin(2.0 * kPi * harmonic * phase) / harmonic;
        return value * 0.55;
    });
}

ModuleSample MakeLead() {
    return Looped("lead", 1, 40, [](double phase) {
        // A soft pulse: odd and even harmonics rolled off.
        double value = 0.0;
        // The weights sin(pi * n * 0.3) / n are those of a pulse that is high for 30% of its
        // cycle. The tenth comes out as sin(3 * pi) = 0, so nine partials sound.
        for (int harmonic = 1; harmonic <= 10; ++harmonic)
            value += std::sin(2.0 * kPi * harmonic * phase) * std::sin(kPi * harmonic * 0.3) / harmonic;
        return value * 0.7;
    });
}

ModuleSample MakePad() {
    // Four cycles with a slow beating between partials, so the loop breathes.
    return Looped("pad", 4, 36, [](double phase) {
        // The slow term repeats every four cycles, exactly the length of the loop, so the cycle
        // count above cannot be lowered alone. The weights add up to 1.0, which keeps the sum from
        // clipping.
        return 0.5 * std::sin(2.0 * kPi * phase) + 0.25 * std::sin(2.0 * kPi * 2.0 * phase + 0.3 * std::sin(kPi * phase / 2.0)) +
               0.15 * std::sin(2.0 * kPi * 3.0 * phase) + 0.1 * std::sin(2.0 * kPi * 5.0 * phase);
    });
}

std::vector<uint8_t> MakeLoadingPadWav(uint32_t rate, double seconds) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    // A minor ninth chord spread over two octaves, each voice slightly detuned between the ears.
    const double notes[] = {110.0, 164.81, 261.63, 329.63, 493.88};
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // Half a sine over the whole length: silent at the start, loudest in the middle and back
        // to silence at the end.
        double swell = std::sin(kPi * std::min(1.0, t / seconds));
        double left = 0.0, right = 0.0;
        for (size_t n = 0; n < std::size(notes); ++n) {
            double wobble = 1.0 + 0.004 * std::sin(2.0 * kPi * (0.3 + 0.1 * n) * t);
            left += std::sin(2.0 * kPi * notes[n] * 0.998 * wobble * t);
            right += std::sin(2.0 * kPi * notes[n] * 1.002 * wobble * t);
        }
        // Dividing by the number of voices keeps the sum within -1 .. 1, so the peak stays below
        // 0.6 * 32767, about 19660, and fits 16 bits.
        pcm[2 * i] = static_cast<int16_t>(std::lround(left / std::size(notes) * swell * 0.6 * 32767.0));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(right / std::size(notes) * swell * 0.6 * 32767.0));
    }
    std::vector<uint8_t> out;
    // WAV fields are little-endian, so the lowest byte goes first, unlike the words of the module
    // files.
    auto put = [&](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    auto text = [&](const char* value) { out.insert(out.end(), value, value + std::strlen(value)); };
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    text("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
    // 8 of the data chunk's header, then the sound.
    put(36 + dataBytes, 4);
    text("WAVEfmt ");
    put(16, 4);
    // From here: PCM, two channels, the rate, bytes per second, 4 bytes per frame and 16 bits per
    // sample. The factor 4 is two channels of two bytes, so these change together.
    put(1, 2);
    put(2, 2);
    put(rate, 4);
    put(rate * 4, 4);
    put(4, 2);
    put(16, 2);
    text("data");
    put(dataBytes, 4);
    for (int16_t value : pcm) put(static_cast<uint16_t>(value), 2);
    return out;
}
