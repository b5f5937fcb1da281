// Small pieces the mesh-family modifiers share: positions of lights at a frame.
#pragma once

#include "base/math/vector.h"
#include "scene/light.h"

// A light's place at a scene frame: its track when it has one, else the place the file gave it.
inline Vector3 LightPositionAt(const CLight* light, float frame) {
    return light->HasPositionKeys() ? light->GetPosition(frame) : light->position;
}
