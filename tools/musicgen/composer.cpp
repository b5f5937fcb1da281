// The composition of the bundled show's music: four patterns per song, chords, drums, bass, lead and pad.
#include "composer.h"

#include <cstring>

#include "module_writer.h"
#include "synth.h"

namespace {

enum Instrument { kKick = 1, kSnare, kHihat, kBass, kLead, kPad };

struct Chord {
    int root;  // semitones above C
    bool minor;
};

struct Song {
    const char* name;
    int speed;  // ticks per row at 125 BPM
    Chord chords[4];
    std::vector<int> order;
};

const Song kSongs[] = {
    {"part1", 6, {{9, true}, {5, false}, {0, false}, {7, false}}, {0, 1, 1, 2, 2, 3, 1, 2}},
    {"part2", 5, {{2, true}, {10, false}, {5, false}, {0, false}}, {0, 1, 2, 1, 2, 3, 2, 2}},
    // The layer showcase: 150 beats a minute, a bar every 1.6 s, grooving from the first bar.
    {"showcase", 5, {{7, false}, {4, true}, {0, false}, {2, false}}, {1, 2, 1, 2, 3}},
    // The 3D part: the scene's lamps turn half a circle and the tentacle sways once per bar of 1.6 s.
    {"scenes", 5, {{9, true}, {2, true}, {7, false}, {0, false}}, {0, 1, 2, 1, 2, 3, 1, 2}},
    // The scene modifiers: a new group of effects every four bars (one pattern), breaking down at the end.
    {"modifiers", 5, {{5, false}, {0, false}, {9, true}, {7, false}}, {0, 1, 2, 1, 2, 1, 2, 2, 3}},
    // The 3D layers: the tunnel, the flying shards, the focal and dotted scenes.
    {"voyage", 5, {{2, true}, {7, false}, {10, false}, {9, true}}, {0, 2, 1, 2, 1, 3}},
    {"part3", 6, {{4, true}, {0, false}, {7, false}, {2, false}}, {3, 1, 2, 1, 2, 0}},
};

void Note(ModulePattern& pattern, int row, int channel, int instrument, int octave, int semitone, int volume = -1) {
    ModuleCell& cell = pattern.cells[row][channel];
    cell.sample = instrument;
    cell.period = NotePeriod(octave, semitone);
    if (volume >= 0) {
        cell.effect = 0xC;
        cell.parameter = volume;
    }
}

void Speed(ModulePattern& pattern, int speed) {
    pattern.cells[0][0].effect = 0xF;
    pattern.cells[0][0].parameter = speed;
}

int Third(const Chord& chord) { return chord.minor ? 3 : 4; }

// kind 0 intro, 1 groove with arpeggio, 2 groove with melody, 3 breakdown.
ModulePattern MakePattern(const Song& song, int kind) {
    ModulePattern pattern{};
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = song.chords[bar];
        const int base = bar * 16;
        const int tones[4] = {0, Third(chord), 7, 12};
        const bool drums = kind == 1 || kind == 2;
        for (int step = 0; step < 16; ++step) {
            const int row = base + step;
            // Drums and hi-hat.
            if (drums && (step == 0 || step == 8 || (kind == 2 && step == 10))) Note(pattern, row, 0, kKick, 2, 0);
            if (drums && (step == 4 || step == 12)) Note(pattern, row, 0, kSnare, 2, 0, 48);
            if (kind == 3 && step == 0) Note(pattern, row, 0, kKick, 2, 0, 40);
            if (drums && step % 4 == 2) Note(pattern, row, 3, kHihat, 3, 0, step == 14 ? 40 : 28);
            // Bass: eighths with an octave jump, halves in the quiet patterns.
            if (drums && step % 2 == 0) Note(pattern, row, 1, kBass, step % 4 == 2 ? 2 : 1, chord.root);
            if (!drums && (step == 0 || step == 8)) Note(pattern, row, 1, kBass, 1, chord.root, 40);
            // Lead.
            if (kind == 1 || kind == 3 || kind == 0) {
                int tone = tones[(step + (step / 4)) % 4];
                int volume = kind == 0 ? 14 : step % 4 == 0 ? 40 : 26;
                Note(pattern, row, 2, kLead, 3, chord.root + tone - (chord.root > 6 ? 12 : 0), volume);
            } else if (kind == 2) {
                static const int kMelodySteps[] = {0, 3, 6, 8, 11, 14};
                static const int kMelodyTones[] = {3, 2, 1, 2, 0, 1};
                for (int i = 0; i < 6; ++i) {
                    if (kMelodySteps[i] != step) continue;
                    int tone = tones[(kMelodyTones[i] + bar) % 4];
                    Note(pattern, row, 2, kLead, 3, chord.root + tone - (chord.root > 6 ? 12 : 0), 44);
                }
            }
            // Pad chords in the quiet patterns.
            if (!drums && (step == 0 || step == 8)) Note(pattern, row, 3, kPad, 2, chord.root + (step == 0 ? 0 : 7), 44);
        }
    }
    Speed(pattern, song.speed);
    return pattern;
}

}  // namespace

std::vector<uint8_t> ComposeSong(const char* name) {
    const Song* song = nullptr;
    for (const Song& candidate : kSongs)
        if (std::strcmp(candidate.name, name) == 0) song = &candidate;
    if (!song) return {};
    Module module;
    module.title = std::string("kyrel ") + song->name;
    module.samples = {MakeKick(), MakeSnare(), MakeHihat(), MakeBass(), MakeLead(), MakePad()};
    for (int kind = 0; kind < 4; ++kind) module.patterns.push_back(MakePattern(*song, kind));
    module.order = song->order;
    return WriteModule(module);
}
