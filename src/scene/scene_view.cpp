// What drawing adds to a scene's per-frame update: the view test of mesh boxes, sprites turned to
// the camera, and the generated second texture coordinates of EnvMap and BinMap meshes.
#include "scene/scene.h"

// Until boxes are tested against the view, every mesh counts as in view.
bool CScene::IsBoxInView(const CMeshe*) const { return true; }

void CScene::FaceCamera(CMeshe*) {}

void CScene::GenerateTextureCoordinates(CMeshe*, float) {}
