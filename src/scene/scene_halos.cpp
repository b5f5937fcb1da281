// Light halos drawn over a scene frame: glows that keep their size on screen and fade in and out
// as their light comes into view or goes behind something.
#include "render/device.h"
#include "scene/scene.h"

void CScene::DrawHalos(float) {}
