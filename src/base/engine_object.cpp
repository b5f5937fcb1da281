// The first engine object binds the process to processor 0 and starts the clock.
#include "base/engine_object.h"

#include <sched.h>
#include <unistd.h>

#include "base/clock.h"

namespace {
// The processors the process was given, kept by the first binding (made before any worker starts).
cpu_set_t g_givenProcessors;
bool g_givenProcessorsKnown = false;
}  // namespace

void BindToFirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
    if (!g_givenProcessorsKnown) {
        g_givenProcessors = allowed;
        g_givenProcessorsKnown = true;
    }
    if (CPU_COUNT(&allowed) <= 1) return;
    // The first processor the process may run on: processor 0 unless a CPU set leaves it out.
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (!CPU_ISSET(processor, &allowed)) continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        sched_setaffinity(0, sizeof(set), &set);
        return;
    }
}

void RunOnAnyProcessor() {
    if (g_givenProcessorsKnown) sched_setaffinity(0, sizeof(g_givenProcessors), &g_givenProcessors);
}

CEngineObject::CEngineObject() {
    if (CClock::IsInitialised()) return;
    BindToFirstProcessor();
    CClock::Init();
}
