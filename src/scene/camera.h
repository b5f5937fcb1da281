// A scene camera: position, field of view (as the file gives it divided by 1.3), roll and its target.
#pragma once

#include "scene/3d_object_anim.h"

class CCameraTarget;

class CCamera : public C3DObjectAnim {
public:
    CCamera() : C3DObjectAnim("CCamera") {}

    Vector4 position;  // w = 0
    float fov = 0.0f;
    float roll = 0.0f;
    CCameraTarget* target = nullptr;
};
