// Scene meshes that a layer moves vertex by vertex and draws itself: the .UserModif flag, a vertex
// array to write, its rest copy, and the single-mesh draw that puts the vertices back afterwards.
#pragma once

class CMeshe;
class CScene;

// Flags the mesh .UserModif, makes sure it holds its vertices and a rest copy of them (a mesh whose
// geometry went to its vertex buffer alone gets them back from the buffer), and rebuilds its state block.
void TakeMesheForRewrite(CScene& scene, CMeshe& meshe);

// Sends the rewritten vertices to the mesh's buffer, draws the mesh alone, then restores the
// vertices from the rest copy.
void DrawRewrittenMeshe(CScene& scene, CMeshe& meshe);
