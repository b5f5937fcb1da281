// A four-channel ProTracker module ("M.K."): samples, patterns of 64 rows and the order list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleSample {
    std::string name;
    std::vector<int8_t> data;  // even length, at most 131070 bytes
    int volume = 64;
    size_t loopStart = 0;      // bytes
    size_t loopLength = 0;     // bytes; 0: no loop
};

struct ModuleCell {
    int sample = 0;  // 1 .. 31, 0 keeps the channel's
    int period = 0;  // 0: no note
    int effect = 0;
    int parameter = 0;
};

struct ModulePattern {
    ModuleCell cells[64][4];
};

struct Module {
    std::string title;
    std::vector<ModuleSample> samples;
    std::vector<ModulePattern> patterns;
    std::vector<int> order;
};

std::vector<uint8_t> WriteModule(const Module& module);

// Period of a note: octave 1 .. 3, semitone 0 (C) .. 11 (B).
int NotePeriod(int octave, int semitone);
