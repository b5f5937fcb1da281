// A mesh's rest geometry for modifiers that read it: from its CPU arrays, or from its vertex buffer when
// the scene dropped the arrays after upload.
#pragma once

#include <vector>

#include "render/device_types.h"
#include "scene/meshe.h"

// The mesh's vertices as uploaded (empty when it has none).
std::vector<RenderVertex> ReadMesheVertices(CMeshe* meshe);
// The mesh's faces; only faces whose three indices name one of `vertexCount` vertices are kept.
std::vector<Face> ReadMesheFaces(CMeshe* meshe, size_t vertexCount);
// Writes vertices over the start of the mesh's vertex buffer (no more than it holds).
void WriteMesheVertices(CMeshe* meshe, const std::vector<RenderVertex>& vertices);
