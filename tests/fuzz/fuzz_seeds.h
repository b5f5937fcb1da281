// Seed corpora for the fuzz targets: each seeds_*.cpp registers generators by target name.
#pragma once

#include <functional>
#include <string>
#include <vector>

using FuzzSeeds = std::vector<std::vector<unsigned char>>;

struct FuzzSeedRegistrar {
    // target: the fuzz target's name ("fuzz_pak"); its seeds go to OUT/<target>/.
    FuzzSeedRegistrar(const char* target, std::function<FuzzSeeds()> generate);
};
