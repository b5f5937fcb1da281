// The first engine object binds the process to processor 0 and starts the clock.
#include "base/engine_object.h"

#include <sched.h>
#include <unistd.h>

#include "base/clock.h"

void BindToFirstProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) <= 1) return;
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

CEngineObject::CEngineObject() {
    if (CClock::IsInitialised()) return;
    BindToFirstProcessor();
    CClock::Init();
}
