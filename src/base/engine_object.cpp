// The first engine object starts the clock.
#include "base/engine_object.h"

#include "base/clock.h"

CEngineObject::CEngineObject() {
    if (CClock::IsInitialised()) return;
    CClock::Init();
}
