// The first engine object starts the clock and the random source.
#include "base/engine_object.h"

#include "base/clock.h"
#include "base/random.h"

CEngineObject::CEngineObject() {
    if (CClock::IsInitialised()) return;
    CClock::Init();
    CRandom::Start();
}
