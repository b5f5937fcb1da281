// The shared render-state record: initial states and the setters that carry a rule.
#include "render/device_state.h"

#include <algorithm>

// Fills and edits the render-state record: construction sets up stage 0 on top of the member
// defaults, and the setters store new values. Those that take a stage, axis or light index check
// it first, and a refused one returns false with the record unchanged.
DeviceState::DeviceState() {
    stages[0].colorOp = kColorOpModulate;
    stages[0].colorArg1 = kColorArgTexture;
    stages[0].colorArg2 = kColorArgDiffuse;
    stages[0].alphaOp = kAlphaOpSelectArg1;
}

void DeviceState::ResetForOpen(bool hardware) {
    *this = DeviceState();
    for (TextureStageState& stage : stages) stage.filtering = hardware;
}

bool DeviceState::EnableEnvironmentMap(int stage, bool on) {
    if (!IsStage(stage)) return false;
    // Both axes of stage 0 change whichever stage was passed, so turning mapping off on stage 3
    // also puts stage 0 back to wrap.
    stages[0].address[0] = stages[0].address[1] = on ? kAddressMirror : kAddressWrap;
    stages[stage].environmentMap = on;
    return true;
}

bool DeviceState::SetTextureAddress(int stage, int axis, TextureAddress mode) {
    if (!IsStage(stage) || (axis != 0 && axis != 1)) return false;
    stages[stage].address[axis] = mode;
    return true;
}

void DeviceState::SetAlphaTest(bool on, int reference) {
    alphaTest = on;
    // 300 is stored as 255, -5 as 0.
    alphaRef = std::clamp(reference, 0, 255);
}

void DeviceState::SetFog(FogMode mode, float start, float end, float density) {
    fogMode = mode;
    fogStart = start;
    fogEnd = end;
    fogDensity = density;
}

bool DeviceState::SetLight(int index, const RenderLight& light) {
    if (!IsLight(index)) return false;
    lights[index].light = light;
    lights[index].set = true;
    return true;
}

bool DeviceState::EnableLight(int index, bool on) {
    if (!IsLight(index)) return false;
    lights[index].enabled = on;
    return true;
}
