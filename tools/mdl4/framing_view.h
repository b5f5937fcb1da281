// Where to look from to see a whole box: the view the converter's added camera and the inspector's
// dump of a scene without a camera both take.
#pragma once

#include <algorithm>
#include <cmath>

struct FramingView {
    float eye[3];
    float centre[3];
    float verticalFov;  // radians
    float distance;     // from the eye to the centre
    float radius;       // of the sphere round the box
};

// From the front (the player looks down +z), a little from above and to the right, the sphere round the
// box inside a 45 degree view with a tenth to spare.
inline FramingView FrameBox(const float low[3], const float high[3]) {
    FramingView view{};
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        view.centre[axis] = 0.5f * (low[axis] + high[axis]);
        squared += (high[axis] - low[axis]) * (high[axis] - low[axis]);
    }
    view.radius = std::max(0.5f * std::sqrt(squared), 1e-3f);
    view.verticalFov = 3.14159265f / 4.0f;
    view.distance = 1.1f * view.radius / std::sin(0.5f * view.verticalFov);
    const float direction[3] = {0.35f, 0.3f, -1.0f};
    const float length = std::sqrt(0.35f * 0.35f + 0.3f * 0.3f + 1.0f);
    for (int axis = 0; axis < 3; ++axis) view.eye[axis] = view.centre[axis] + direction[axis] / length * view.distance;
    return view;
}
