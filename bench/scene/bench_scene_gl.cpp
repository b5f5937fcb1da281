// Scenes on the OpenGL module (headless): one frame of a 1 000-mesh scene against the same indexed
// draws issued straight to GL; and the first frame of a script part playing a 20 MB scene against
// reading, decoding, uploading and drawing its data by hand.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/math/matrix.h"
#include "bench_report.h"
#include "engine/part.h"
#include "engine/timeline.h"
#include "layers/mdl_player.h"
#include "platform/d3d8_device.h"
#include "platform/gl_objects.h"
#include "resources/embedded_resources.h"
#include "resources/file.h"
#include "resources/image_loaders.h"
#include "scene/scene.h"
#include "support/image_builder.h"
#include "support/mdl4_builder.h"
#include "support/script_builder.h"

namespace {

// The recording device's scene figure, on the real module: a 40 x 25 grid of cubes, one in ten blended.
constexpr int kColumns = 40;
constexpr int kRows = 25;

std::vector<unsigned char> BuildGridScene() {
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
    const size_t meshes = size_t(kColumns) * kRows;
    bench::Expect(scene->meshes.size() == meshes && order.size() == meshes, "the grid scene holds %zu meshes, %zu in order",
                  scene->meshes.size(), order.size());
    float frame = 0.0f;
    int sceneDrawn = 0;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int repeat = 0; repeat < kFrames; ++repeat) {
                scene->Draw(frame);
                frame += 1.0f;
            }
            glFinish();
            sceneDrawn = scene->GetDrawnMesheCount();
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
    bench::Expect(size_t(sceneDrawn) == meshes, "a scene frame drew %d of %zu meshes", sceneDrawn, meshes);
    std::fprintf(stderr, "# %zu meshes, %d drawn: scene frame %.3f ms, bare GL %.3f ms\n", scene->meshes.size(),
                 scene->GetDrawnMesheCount(), timing.subject * 1e3 / kFrames, timing.reference * 1e3 / kFrames);
    scene.reset();
    RemoveEmbeddedResource("bench_gl_grid.kyrelmdl4");
    return bench::Report("scene_gl_frame_of_1000_meshes_vs_bare_gl_indexed_draws", timing, 1.3);
}

// The bare first frame: every byte of the scene file read into memory, its picture decoded and made a
// texture, each mesh's arrays and faces handed to GL buffers as the file lays them out (positions,
// normals and texture coordinates side by side), and each mesh drawn once.
constexpr int kLargeMeshes = 200;
constexpr int kLargeVertices = 2700;

struct BareMeshe {
    GLuint vertices = 0, indices = 0;
    GLsizei indexCount = 0;
};

// The matrices the scene's first frame draws each mesh with, in file order.
struct FrameMatrices {
    std::array<float, 16> projection{};
    std::vector<Matrix16> modelViews;
};

// The scene file's bytes and its picture's pixels, as any loader must first get them.
struct BareFiles {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
};

BareFiles ReadAndDecode(const std::string& path, const std::string& picture) {
    BareFiles files;
    CFile file;
    if (!file.Open(path, FileReading::Whole) || file.Size() == 0) return files;
    files.bytes.reset(new unsigned char[file.Size()]);
    files.size = file.Read(files.bytes.get(), file.Size());
    LoadPngImage(picture, files.pixels, files.width, files.height);
    return files;
}

// Uploads the picture and every mesh and draws each mesh once; the meshes drawn. The file's chunks are walked by hand: a
// chunk's children follow its header and its own payload follows them, so the walk enters the root and
// each mesh and steps over a mesh's own payload once its arrays are done.
size_t UploadAndDraw(const BareFiles& files, const FrameMatrices& matrices) {
    const unsigned char* bytes = files.bytes.get();
    const size_t size = files.size;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, files.width, files.height, 0, GL_RGB, GL_UNSIGNED_BYTE, files.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    auto u32 = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, bytes + at, 4);
        return value;
    };
    // The file has no colours and one set of texture coordinates: the arrays it lacks are not read.
    glDisableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrices.projection.data());
    glMatrixMode(GL_MODELVIEW);
    std::vector<BareMeshe> meshes;
    size_t vertexArray[3] = {0, 0, 0};
    size_t mesheChildrenEnd = 0, mesheEnd = 0;
    for (size_t at = 8; at + 16 <= size;) {
        if (at == mesheChildrenEnd) {
            at = mesheEnd;
            continue;
        }
        uint32_t id = u32(at), total = u32(at + 4), payload = u32(at + 8);
        size_t data = at + total - payload;
        if (id == 0x00000001) {  // the root
            at += 16;
            continue;
        }
        if (id == 0x00010001) {  // a mesh: its arrays are its children
            meshes.push_back({});
            mesheChildrenEnd = data;
            mesheEnd = at + total;
            at += 16;
            continue;
        }
        if (id >= 0x00110001 && id <= 0x00110003) vertexArray[id - 0x00110001] = data;
        if (id == 0x00110004 && !meshes.empty()) {
            BareMeshe& meshe = meshes.back();
            uint32_t vertices = u32(vertexArray[0]);
            // Positions, normals and texture coordinates one after another in one buffer.
            size_t sizes[3] = {size_t(vertices) * 12, size_t(vertices) * 12, size_t(vertices) * 8};
            glGenBuffers(1, &meshe.vertices);
            glBindBuffer(GL_ARRAY_BUFFER, meshe.vertices);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizes[0] + sizes[1] + sizes[2]), nullptr, GL_STATIC_DRAW);
            size_t offset = 0;
            for (int array = 0; array < 3; ++array) {
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(sizes[array]), bytes + vertexArray[array] + 4);
                offset += sizes[array];
            }
            meshe.indexCount = GLsizei(u32(data) * 3);
            glGenBuffers(1, &meshe.indices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshe.indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(meshe.indexCount) * 2, bytes + data + 4, GL_STATIC_DRAW);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(sizes[0]));
            glClientActiveTexture(GL_TEXTURE0);
            glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(sizes[0] + sizes[1]));
            if (meshes.size() <= matrices.modelViews.size()) glLoadMatrixf(matrices.modelViews[meshes.size() - 1].data());
            glDrawElements(GL_TRIANGLES, meshe.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        at += total;
    }
    glFinish();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (const BareMeshe& meshe : meshes) {
        glDeleteBuffers(1, &meshe.vertices);
        glDeleteBuffers(1, &meshe.indices);
    }
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    // The module keeps every array of its vertex layout enabled.
    glEnableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    return meshes.size();
}

// "Time to the first frame" on the real device: GL's uploads and the first draws are part of it, so the
// bare side uploads and draws the same geometry and picture too, straight from the file's bytes.
bool ReportFirstFrameFigure(CD3D8Device& device) {
    ScriptFolder folder;
    std::vector<unsigned char> scene = mdl4::BuildLargeScene(kLargeMeshes, kLargeVertices);
    WriteBytes(folder.Path() + "/large.kyrelmdl4", scene);
    WriteBytes(folder.Path() + "/stone.png", BuildPng(512, 512, PngLayout{2, 8}));
    folder.Write("first.txt", "PART {\nTIME -1 {\nCREATE MDLPlayer {\nMDLFile large.kyrelmdl4;\n}\n}\n}\n");
    SetLogSink([](void*, const char*) {}, nullptr);
    CClock::SetFixedStep(true, 50.0f);
    CClock::SetFrame(0);

    // One untimed first frame gives the matrices the bare draws use, so that both draw the same picture.
    FrameMatrices matrices;
    {
        CTimeline timeline(&device);
        timeline.LoadScript("first.txt");
        timeline.Start();
        device.BeginScene();
        timeline.Advance();
        device.EndScene();
        glFinish();
        glGetFloatv(GL_PROJECTION_MATRIX, matrices.projection.data());
        auto* player = static_cast<CMDLPlayer*>(timeline.GetParts().front()->GetLayers().front().get());
        for (const CMeshe* meshe : player->GetScene()->meshes)
            matrices.modelViews.push_back(Multiply(meshe->world, device.GetCachedView()));
    }
    device.FlushDeferredReleases();

    constexpr int kRounds = 15;
    bench::PairTiming best{1e30, 1e30};
    double readAndDecode = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        size_t bareMeshes = 0, bytesRead = 0;
        int pictureWidth = 0;
        best.reference = std::min(best.reference, bench::Seconds([&] {
            BareFiles files;
            double read = bench::Seconds([&] { files = ReadAndDecode("large.kyrelmdl4", "stone.png"); });
            readAndDecode = std::min(readAndDecode, read);
            bytesRead = files.size;
            pictureWidth = files.width;
            bareMeshes = UploadAndDraw(files, matrices);
        }));
        bench::Expect(bytesRead == scene.size() && pictureWidth == 512 && bareMeshes == size_t(kLargeMeshes),
                      "the bare first frame read %zu of %zu bytes, a picture %d wide, and drew %zu of %d meshes",
                      bytesRead, scene.size(), pictureWidth, bareMeshes, kLargeMeshes);
        device.InvalidateBindings();
        {
            CTimeline timeline(&device);
            timeline.LoadScript("first.txt");
            best.subject = std::min(best.subject, bench::Seconds([&] {
                timeline.Start();
                device.BeginScene();
                timeline.Advance();
                glFinish();
                device.EndScene();
            }));
            const auto& layers = timeline.GetParts().front()->GetLayers();
            const auto* player = layers.empty() ? nullptr : static_cast<CMDLPlayer*>(layers.front().get());
            const CScene* loaded = player ? player->GetScene() : nullptr;
            bench::Expect(loaded && loaded->meshes.size() == size_t(kLargeMeshes) &&
                              loaded->GetDrawnMesheCount() == kLargeMeshes,
                          "the part's first frame drew %d of %d meshes", loaded ? loaded->GetDrawnMesheCount() : 0,
                          kLargeMeshes);
        }
        device.FlushDeferredReleases();
    }
    SetLogSink(nullptr, nullptr);
    std::fprintf(stderr,
                 "# scene file %.1f MB: first frame %.1f ms, bare read, decode, upload and draw %.1f ms (reading and "
                 "decoding alone %.1f ms)\n",
                 scene.size() / 1e6, best.subject * 1e3, best.reference * 1e3, readAndDecode * 1e3);
    return bench::Report("scene_gl_first_frame_of_a_20mb_part_vs_reading_decoding_uploading", best, 1.25);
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
    RegisterFactories();
    bool frameOk = ReportFrameFigure(*device);
    bool firstFrameOk = ReportFirstFrameFigure(*device);
    return frameOk && firstFrameOk ? 0 : 1;
}
