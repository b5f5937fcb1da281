// The first engine object binds the process to processor 0 and starts the clock.
#include "app/engine_object.h"

#include <sched.h>
#include <unistd.h>

#include "app/clock.h"

namespace {
void BindToFirstProcessor() {
    if (sysconf(_SC_NPROCESSORS_ONLN) <= 1) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof(set), &set);
}
}  // namespace

CEngineObject::CEngineObject() {
    if (CClock::IsInitialised()) return;
    BindToFirstProcessor();
    CClock::Init();
}
