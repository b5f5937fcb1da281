// Scene meshes that a layer moves vertex by vertex and draws itself.
#include "layers/meshe_rewrite.h"

#include <algorithm>

#include "render/device_objects.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

void TakeMesheForRewrite(CScene& scene, CMeshe& meshe) {
    meshe.AddFlags(kFlagUserModif);
    CVertexBuffer* buffer = meshe.GetVertexBuffer();
    if (meshe.sourceVertices.empty() && buffer && buffer->GetVertexCount() > 0) {
        // Shared meshes keep their geometry in the buffer only; both devices can read it back.
        const auto* vertices = static_cast<const RenderVertex*>(buffer->Lock());
        if (vertices) meshe.sourceVertices.assign(vertices, vertices + buffer->GetVertexCount());
        buffer->Unlock();
    }
    if (meshe.workingVertices.size() != meshe.sourceVertices.size()) meshe.workingVertices = meshe.sourceVertices;
    scene.BuildMesheStateBlock(&meshe);
}

void DrawRewrittenMeshe(CScene& scene, CMeshe& meshe) {
    meshe.UploadVertices();
    scene.DrawMeshe(&meshe);
    std::copy(meshe.workingVertices.begin(), meshe.workingVertices.end(), meshe.sourceVertices.begin());
}
