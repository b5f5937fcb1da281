// What one frame hands the effects it updates and draws: made once per frame by the part and passed down.
#pragma once

class CRenderDevice;
class CSoundSystem;

struct FrameContext {
    // The show clock's time of the frame, in seconds: every effect of a frame sees this one time.
    float now = 0.0f;
    CRenderDevice* device = nullptr;
    // None without an application, or in a silent show.
    CSoundSystem* sound = nullptr;
    // For scene modifiers: the scene time, in frames, their player draws this frame.
    float sceneFrame = 0.0f;
};
