// The point a camera looks at; animated by the track set named after its camera.
#pragma once

#include "scene/3d_object_anim.h"

class CCameraTarget : public C3DObjectAnim {
public:
    CCameraTarget() : C3DObjectAnim("CCameraTarget") {}

    Vector4 position;  // w = 0
};
