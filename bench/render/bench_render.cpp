// The OpenGL module's costs against bare OpenGL doing the same work: drawing quads, uploading an image.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bench_report.h"
#include "quads.h"
#include "platform/d3d8_device.h"
#include "render/texture.h"
#include "resources/file.h"
#include "resources/image_loaders.h"
#include "support/image_builder.h"

using bench::kQuads;
using bench::MakeQuads;

namespace {

// Every quad drawn with client arrays written by hand, one draw each.
void DrawQuadsBare(const std::vector<RenderVertex>& quads) {
    for (int q = 0; q < kQuads; ++q) {
        const char* base = reinterpret_cast<const char*>(&quads[static_cast<size_t>(q) * 4]);
        glVertexPointer(3, GL_FLOAT, sizeof(RenderVertex), base);
        glNormalPointer(GL_FLOAT, sizeof(RenderVertex), base + 12);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(RenderVertex), base + 24);
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), base + 28);
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, sizeof(RenderVertex), base + 36);
        glClientActiveTexture(GL_TEXTURE0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// Triangles GL was given while `work` ran: what a side really drew.
GLuint TrianglesDrawn(const std::function<void()>& work) {
    GLuint query = 0, triangles = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    work();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
    glDeleteQueries(1, &query);
    return triangles;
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
        std::fprintf(stderr, "bench_render: no OpenGL: %s\n", error.what());
        return 1;
    }
    device->SetClearTarget(true);
    device->SetOrtho(1, 1, 1, -1);
    device->EnableZBuffer(false);
    device->SetColorOp(0, kColorOpSelectArg1);
    device->SetColorArg1(0, kColorArgDiffuse);
    device->EnableAlphaBlend(true);
    device->SetSrcBlend(kBlendSrcAlpha);
    device->SetDestBlend(kBlendInvSrcAlpha);
    std::vector<RenderVertex> quads = MakeQuads();

    // Draw: every quad through the device, against the same client-array draws written by hand.
    device->BeginScene();
    auto deviceQuads = [&] {
        for (int q = 0; q < kQuads; ++q) device->Draw(kTriangleStrip, &quads[static_cast<size_t>(q) * 4], 4);
        glFinish();
    };
    auto bareQuads = [&] {
        DrawQuadsBare(quads);
        glFinish();
    };
    const GLuint kQuadTriangles = 2 * kQuads;
    GLuint deviceTriangles = TrianglesDrawn(deviceQuads), bareTriangles = TrianglesDrawn(bareQuads);
    bench::Expect(deviceTriangles == kQuadTriangles && bareTriangles == kQuadTriangles,
                  "%d quads gave %u triangles through the device and %u bare, not %u", kQuads, deviceTriangles,
                  bareTriangles, kQuadTriangles);
    auto draws = bench::TimeSideBySide(deviceQuads, bareQuads, 5);
    device->EndScene();
    bool ok = bench::Report("draw_10000_quads_vs_bare_gl", draws, 1.2);

    // Lit and fogged: the same quads under a point light and fog, against bare fixed-function GL lighting
    // and fogging them (which cannot cut a light at its range nor fog by distance).
    MaterialColors material{{1, 1, 1, 1}, {1, 0.2f, 0.2f, 0.2f}, {0, 0, 0, 0}, {1, 1, 1, 1}, 0.5f, 16.0f};
    RenderLight light;
    light.position[2] = -2;
    light.range = 10;
    light.attenuation[1] = 0.1f;
    device->SetMaterial(&material);
    device->SetLight(0, &light);
    device->EnableLight(0, true);
    device->SetFogColor(0, 0, 1);
    device->SetFog(kFogLinear, 0, 4, 0);
    device->BeginScene();
    auto deviceLit = [&] {
        device->EnableLighting(true);
        device->EnableFog(true);
        for (int q = 0; q < kQuads; ++q) device->Draw(kTriangleStrip, &quads[static_cast<size_t>(q) * 4], 4);
        device->EnableLighting(false);
        device->EnableFog(false);
        glFinish();
    };
    auto bareLit = [&] {
        device->Draw(kTriangleStrip, quads.data(), 4);  // leaves the device's own program and arrays unbound
        const float position[4] = {0, 0, -2, 1}, white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 1, 1};
        glUseProgram(0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.1f);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
        glFogfv(GL_FOG_COLOR, blue);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0);
        glFogf(GL_FOG_END, 4);
        glEnable(GL_FOG);
        DrawQuadsBare(quads);
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_FOG);
        glFinish();
        device->InvalidateBindings();
    };
    // The bare side's first quad, drawn through the device, is one more.
    deviceTriangles = TrianglesDrawn(deviceLit);
    bareTriangles = TrianglesDrawn(bareLit);
    bench::Expect(deviceTriangles == kQuadTriangles && bareTriangles == kQuadTriangles + 2,
                  "%d lit quads gave %u triangles through the device and %u bare", kQuads, deviceTriangles, bareTriangles);
    auto litDraws = bench::TimeSideBySide(deviceLit, bareLit, 5);
    device->EndScene();
    ok &= bench::Report("draw_10000_lit_fogged_quads_vs_bare_fixed_function_gl", litDraws, 1.5);

    // Visibility: a stream of 1000 points half behind an occluder, asked in one batch against one by one. A
    // single test draws its point into the picture, so each side finds the picture as it was, the occluder
    // drawn over a cleared screen, and only the asking is timed.
    device->SetOrtho(1, 1, 0, 10);
    device->EnableZBuffer(true);
    device->BeginScene();
    RenderVertex occluder[4] = {};
    const float cornersX[4] = {-0.5f, 0.0f, -0.5f, 0.0f}, cornersY[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) occluder[i] = RenderVertex{cornersX[i], cornersY[i], 5, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 0};
    auto drawOccluder = [&] {
        device->Clear(0);
        device->Draw(kTriangleStrip, occluder, 4);
        glFinish();
    };
    constexpr int kPoints = 1000;
    std::vector<float> points;
    for (int p = 0; p < kPoints; ++p) {
        points.push_back(static_cast<float>(p % 40) / 40.0f - 0.49f);
        points.push_back(static_cast<float>(p / 40) / 25.0f - 0.49f);
        points.push_back(p % 2 ? 2.0f : 8.0f);
    }
    std::vector<uint8_t> flags(kPoints);
    int seen = 0;
    bench::PairTiming visibility{1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
        drawOccluder();
        std::fill(flags.begin(), flags.end(), uint8_t{2});
        visibility.subject = std::min(visibility.subject, bench::Seconds([&] {
            device->ArePointsVisible(points.data(), flags.data(), kPoints);
        }));
        drawOccluder();
        visibility.reference = std::min(visibility.reference, bench::Seconds([&] {
            seen = 0;
            for (int p = 0; p < kPoints; ++p) seen += device->IsPointVisible(&points[static_cast<size_t>(p) * 3]);
        }));
    }
    device->EndScene();
    // Some points are hidden and some seen, and the batch answers as the single tests do.
    const int batchSeen = static_cast<int>(std::count(flags.begin(), flags.end(), uint8_t{1}));
    const int answered = static_cast<int>(std::count_if(flags.begin(), flags.end(), [](uint8_t f) { return f <= 1; }));
    bench::Expect(answered == kPoints && batchSeen == seen && seen > 0 && seen < kPoints,
                  "of %d points the batch answered %d and saw %d, the single tests saw %d", kPoints, answered, batchSeen,
                  seen);
    device->EnableZBuffer(false);
    std::fprintf(stderr, "# %d points: batch %.3f ms, one by one %.3f ms\n", kPoints, visibility.subject * 1e3,
                 visibility.reference * 1e3);
    ok &= bench::Report("are_1000_points_visible_vs_1000_single_tests", visibility, 0.1);

    // Load: a 1024 x 1024 picture through the texture manager, against decoding it and one glTexImage2D.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "kyrel_bench_render";
    std::filesystem::create_directories(directory);
    WriteBytes((directory / "bench_picture.png").string(), BuildPng(1024, 1024, PngLayout{2, 8}));
    AddSearchPath(directory.string());
    int loadedWidth = 0, decodedWidth = 0;
    auto loads = bench::TimeSideBySide(
        [&] {
            CTexture* texture = device->CreateTexture();
            texture->Load("bench_picture.png");
            glFinish();
            loadedWidth = texture->GetWidth() * texture->GetHeight() == 1024 * 1024 ? texture->GetWidth() : 0;
            device->ReleaseTexture(texture);
        },
        [&] {
            std::vector<unsigned char> pixels;
            int width = 0, height = 0;
            LoadPngImage("bench_picture.png", pixels, width, height);
            decodedWidth = pixels.size() == size_t(width) * height * 3 ? width : 0;
            GLuint id = 0;
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
            glFinish();
            glDeleteTextures(1, &id);
            device->InvalidateBindings();
        },
        5);
    bench::Expect(loadedWidth == 1024 && decodedWidth == 1024, "the 1024 x 1024 picture loaded %d wide, decoded %d wide",
                  loadedWidth, decodedWidth);
    ok &= bench::Report("load_1024_png_vs_decode_and_teximage", loads, 1.2);
    std::filesystem::remove_all(directory);
    device.reset();
    return ok ? 0 : 1;
}
