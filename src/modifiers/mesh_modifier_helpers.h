// Small pieces the mesh-family modifiers share: positions of lights at a frame, bounded counts.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "base/math/vector.h"
#include "scene/light.h"

// A light's place at a scene frame: its track when it has one, else the place the file gave it.
inline Vector3 LightPositionAt(const CLight* light, float frame) {
    return light->HasPositionKeys() ? light->GetPosition(frame) : light->position;
}

// Per-frame elements a modifier keeps from a script count stay below this.
constexpr int kMaxModifierElements = 65536;

// A count from the script: zero or negative gives none; above kMaxModifierElements the show stops
// with a message naming the modifier and the parameter.
inline int BoundedModifierCount(const char* modifier, const char* parameter, int32_t value) {
    if (value > kMaxModifierElements)
        ThrowUserError("%s: %s %d is more than the modifier can hold (at most %d)", modifier, parameter, value,
                       kMaxModifierElements);
    return value < 0 ? 0 : value;
}
