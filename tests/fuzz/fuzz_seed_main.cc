// kyrel_fuzz_seeds OUT: writes every registered target's seeds into OUT/<target>/seed-N.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "fuzz_seeds.h"

namespace {
// Collects seed generators while static objects are being constructed, then runs them from main
// and writes each byte vector they return to its own numbered file. The list is a function-local
// static, built on first use, so a registrar in another source file can add to it whatever order
// the files are initialised in.
std::vector<std::pair<std::string, std::function<FuzzSeeds()>>>& Generators() {
    static std::vector<std::pair<std::string, std::function<FuzzSeeds()>>> generators;
    return generators;
}
}  // namespace

FuzzSeedRegistrar::FuzzSeedRegistrar(const char* target, std::function<FuzzSeeds()> generate) {
    Generators().emplace_back(target, std::move(generate));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kyrel_fuzz_seeds OUT\n");
        return 1;
    }
    for (const auto& [target, generate] : Generators()) {
        std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
        // An ofstream does not create folders, so this comes before the first open; an existing
        // folder is no error.
        std::filesystem::create_directories(folder);
        FuzzSeeds seeds = generate();
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        }
        std::printf("%s: %zu seeds\n", target.c_str(), seeds.size());
    }
    return 0;
}
