// Scenes on the OpenGL module (headless): one frame of a 1 000-mesh scene against the same indexed
// draws issued straight to GL.
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/math/matrix.h"
#include "bench_report.h"
#include "platform/d3d8_device.h"
#include "platform/gl_objects.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

namespace {

// The recording device's scene figure, on the real module: a 40 x 25 grid of cubes, one in ten blended.
std::vector<unsigned char> BuildGridScene() {
    constexpr int kColumns = 40;
    constexpr int kRows = 25;
    Mdl4Chunk root = mdl4::Root(100);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            std::string name = "Box" + std::to_string(row * kColumns + column);
            if ((row * kColumns + column) % 10 == 0) name += ".Alpha";
            root.Add(mdl4::CubeMeshe(name, {float(column * 3 - kColumns * 3 / 2), float(row * 3 - kRows * 3 / 2), 0}));
        }
    root.Add(mdl4::Camera("Eye", "", {0, 0, -200}, 1.3f, 0, "", {0, 0, 0}));
    return BuildMdl4(root);
}

// What any program must do to draw one mesh from its buffers with fixed-function GL: its model-view
// matrix loaded, its buffers bound with the vertex layout, the indexed draw; blending around the
// blended ones.
void DrawBare(const CMeshe* meshe, const Matrix16& view, bool blended) {
    const auto* buffer = static_cast<const CGLVertexBuffer*>(meshe->GetVertexBuffer());
    Matrix16 modelView = Multiply(meshe->world, view);
    glLoadMatrixf(modelView.data());
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer->GetVertexBufferName());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->GetIndexBufferName());
    SetRenderVertexPointers(nullptr);
    glDrawElements(GL_TRIANGLES, meshe->faceCount * 3, GL_UNSIGNED_SHORT, nullptr);
    if (blended) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

bool ReportFrameFigure(CD3D8Device& device) {
    std::vector<unsigned char> bytes = BuildGridScene();
    RegisterEmbeddedResource("bench_gl_grid.kyrelmdl4", bytes.data(), bytes.size());
    device.SetNearPlane(1.0f);
    device.SetFarPlane(1000.0f);
    auto scene = std::make_unique<CScene>(&device);
    scene->Load("bench_gl_grid.kyrelmdl4");
    scene->Prepare();
    scene->showBoxes = false;
    scene->showFaceCount = false;
    device.BeginScene();
    scene->Draw(0.0f);  // sorts the blended meshes and sets the camera
    glFinish();
    // The bare draws go in the scene's order, from the same buffers, with the same matrices.
    const Matrix16 view = device.GetCachedView();
    std::vector<std::pair<const CMeshe*, bool>> order;
    for (const CMeshe* meshe : scene->plainMeshes) order.push_back({meshe, false});
    for (const CMeshe* meshe : scene->blendedMeshes) order.push_back({meshe, true});
    constexpr int kFrames = 10;
    float frame = 0.0f;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int repeat = 0; repeat < kFrames; ++repeat) {
                scene->Draw(frame);
                frame += 1.0f;
            }
            glFinish();
        },
        [&] {
            // The module's own bindings are left alone: it is told its view of GL is stale afterwards.
            glUseProgram(0);
            glMatrixMode(GL_MODELVIEW);
            for (int repeat = 0; repeat < kFrames; ++repeat)
                for (const auto& [meshe, blended] : order) DrawBare(meshe, view, blended);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glFinish();
            device.InvalidateBindings();
        },
        9);
    device.EndScene();
    std::fprintf(stderr, "# %zu meshes, %d drawn: scene frame %.3f ms, bare GL %.3f ms\n", scene->meshes.size(),
                 scene->GetDrawnMesheCount(), timing.subject * 1e3 / kFrames, timing.reference * 1e3 / kFrames);
    scene.reset();
    RemoveEmbeddedResource("bench_gl_grid.kyrelmdl4");
    return bench::Report("scene_gl_frame_of_1000_meshes_vs_bare_gl_indexed_draws", timing.Ratio(), 1.3);
}

}  // namespace

int main() {
    std::unique_ptr<CD3D8Device> device;
    try {
        device = std::make_unique<CD3D8Device>();
        device->SelectDriver(device->GetDriver(0));
        device->SelectDevice(&device->GetDriver(0)->devices[0]);
        device->Open(nullptr, false, 640, 480, 32);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_scene_gl: no OpenGL: %s\n", error.what());
        return 1;
    }
    bool frameOk = ReportFrameFigure(*device);
    return frameOk ? 0 : 1;
}
