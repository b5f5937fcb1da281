// The frame context a test or benchmark hands the effects it drives, as a part would: the show clock's time
// now and the sound system the application installed.
#pragma once

#include "base/clock.h"
#include "engine/frame_context.h"
#include "engine/sound_system.h"

inline FrameContext TestFrame(CRenderDevice* device = nullptr) { return FrameContext{CClock::Now(), device, GetSoundSystem()}; }
