// Program entry of the player.
#include <string>
#include <vector>

#include "app/entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    return PlayerMain(words, nullptr, 0);
}
