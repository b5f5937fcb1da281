// Program entry of the player.
#include <cstdio>

#include "app/engine_object.h"
#include "app/log.h"

int main(int argc, char** argv) {
    CEngineObject clockStarter;
    std::puts("kyrel: the player is being built");
    return 0;
}
