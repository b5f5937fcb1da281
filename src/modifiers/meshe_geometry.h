// A mesh's rest geometry for modifiers that read it: from its CPU arrays, or from its vertex buffer when
// the scene dropped the arrays after upload.
#pragma once

#include <functional>
#include <vector>

#include "render/device_types.h"
#include "scene/meshe.h"

class CScene;

// The mesh's vertices as uploaded (empty when it has none).
std::vector<RenderVertex> ReadMesheVertices(CMeshe* meshe);
// The mesh's faces; only faces whose three indices name one of `vertexCount` vertices are kept.
std::vector<Face> ReadMesheFaces(CMeshe* meshe, size_t vertexCount);
// Writes vertices over the start of the mesh's vertex buffer (no more than it holds).
void WriteMesheVertices(CMeshe* meshe, const std::vector<RenderVertex>& vertices);

// Draws one mesh through the scene with `states` set just before its geometry goes out, after the scene's
// own state blocks (which would otherwise undo a modifier's blending and buffers); a pre-draw hook the
// mesh already has runs first.
void DrawMesheWithStates(CScene* scene, CMeshe* meshe, const std::function<void()>& states);
