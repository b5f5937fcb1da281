#pragma once

#include <memory>

#include "base/audio_layer.h"

// The player's layer: OpenAL Soft, a real device when one opens, else its loopback device.
std::unique_ptr<CAudioLayer> CreateOpenAlAudioLayer();
