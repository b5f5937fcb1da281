// Writes the 31-sample ProTracker module format, big-endian words and all.
#include "module_writer.h"

#include <algorithm>
#include <stdexcept>

int NotePeriod(int octave, int semitone) {
    static const int kPeriods[3][12] = {
        {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
        {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
        {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    };
    // Callers add chord tones to a root without wrapping, so whole octaves are carried over here:
    // octave 2, semitone 14 becomes octave 3, semitone 2, period 190.
    while (semitone < 0) {
        semitone += 12;
        --octave;
    }
    while (semitone > 11) {
        semitone -= 12;
        ++octave;
    }
    // This comes after the carrying, so a note beyond the table keeps its pitch class and only
    // loses octaves: octave 3, semitone 14 reaches octave 4 and is played as the D of octave 3.
    octave = std::clamp(octave, 1, 3);
    return kPeriods[octave - 1][semitone];
}

std::vector<uint8_t> WriteModule(const Module& module) {
    if (module.samples.size() > 31 || module.patterns.empty() || module.order.empty() || module.order.size() > 128)
        throw std::runtime_error("module out of range");
    std::vector<uint8_t> out;
    auto text = [&](const std::string& value, size_t size) {
        for (size_t i = 0; i < size; ++i) out.push_back(i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
    };
    auto word = [&](size_t value) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    };
    text(module.title, 20);
    for (size_t i = 0; i < 31; ++i) {
        // The format has a fixed table of 31 sample headers, so an unused slot still takes its 30
        // bytes; without them everything behind would shift.
        if (i >= module.samples.size()) {
            text("", 22);
            word(0);
            out.push_back(0);
            out.push_back(0);
            word(0);
            word(1);
            continue;
        }
        const ModuleSample& sample = module.samples[i];
        if (sample.data.size() % 2 || sample.data.size() > 131070) throw std::runtime_error("sample size");
        text(sample.name, 22);
        // Lengths and loop points are stored in 16-bit counts of two bytes, hence the even size
        // and the limit of 65535 * 2 = 131070 above.
        word(sample.data.size() / 2);
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(std::clamp(sample.volume, 0, 64)));
        word(sample.loopStart / 2);
        // A loop length of one word is the format's way to say that the sample does not loop.
        word(sample.loopLength ? sample.loopLength / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(module.order.size()));
    out.push_back(127);
    for (size_t i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < module.order.size() ? module.order[i] : 0));
    text("M.K.", 4);
    for (const ModulePattern& pattern : module.patterns) {
        for (const auto& row : pattern.cells) {
            for (const ModuleCell& cell : row) {
                // The sample number is split over the first and third byte. Sample 2 with period
                // 428 (0x1AC), effect 0xC and parameter 48 gives 01 AC 2C 30.
                out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(cell.period & 0xFF));
                out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
                out.push_back(static_cast<uint8_t>(cell.parameter));
            }
        }
    }
    // The sound data has no separators: a player finds each sample by adding up the header
    // lengths, so the order must match the headers.
    for (const ModuleSample& sample : module.samples)
        for (int8_t value : sample.data) out.push_back(static_cast<uint8_t>(value));
    return out;
}
