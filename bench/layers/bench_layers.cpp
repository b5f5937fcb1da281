// Layer frames on the recording device against the same geometry drawn bare: 500 graphic layers against
// 500 quad draws, 100 text lines of 40 characters against their glyph quads, and one metaball frame
// against its sprites and glows drawn from a prepared buffer.
#include <png.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../bench_report.h"
#include "base/clock.h"
#include "layers/gfx_layer.h"
#include "layers/layer_common.h"
#include "layers/text_layer.h"
#include "layers/metaball_layer.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "support/image_builder.h"
#include "support/test_frame.h"

namespace {

// Runs `frame` and answers how many draws its last round made.
std::function<void()> CountingDraws(CRecordingDevice& device, std::function<void()> frame, size_t& draws) {
    // The count is that of one round because the frame functions below clear the log as each round
    // begins. `device` and `draws` are held by reference and must outlive the returned function;
    // `frame` is moved into it.
    return [&device, frame = std::move(frame), &draws] {
        frame();
        draws = device.Draws().size();
    };
}

// 100 text lines of 40 characters against 100 x 40 bare glyph-quad draws.
bool TextLayerFigure(CRecordingDevice& device) {
    constexpr int kLines = 100;
    constexpr int kCharacters = 40;
    std::vector<std::unique_ptr<CTextLayer>> lines;
    for (int n = 0; n < kLines; ++n) {
        auto line = std::make_unique<CTextLayer>(&device);
        line->SetParam("Texture", "bench_layers.png");
        line->SetParam("StableTime", "1000");
        line->SetParam("XScale", "0.02");
        line->SetParam("Text", std::string(kCharacters, static_cast<char>('A' + n % 26)));
        line->Init();
        lines.push_back(std::move(line));
    }
    const Quad& quad = DoubleQuad();
    auto textFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            // Clearing inside the loop leaves 4000 draws at the end, not the 80000 of all 20
            // rounds.
            device.ResetLog();
            for (auto& line : lines) line->Tick(TestFrame());
        }
    };
    auto bareFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            device.ResetLog();
            for (int n = 0; n < kLines * kCharacters; ++n) device.Draw(kTriangleStrip, quad.data(), 4);
        }
    };
    size_t textDraws = 0, bareDraws = 0;
    bench::PairTiming timing = bench::TimeSideBySide(CountingDraws(device, textFrame, textDraws),
                                                     CountingDraws(device, bareFrame, bareDraws));
    const size_t glyphs = size_t(kLines) * kCharacters;
    bench::Expect(textDraws == glyphs && bareDraws == glyphs, "%zu glyphs drew %zu quads in text lines and %zu bare",
                  glyphs, textDraws, bareDraws);
    bool ok = bench::Report("layers_100_text_lines_of_40_vs_4000_bare_draws", timing, 2.0);
    for (auto& line : lines) line->Release();
    return ok;
}

// The default metaball layer (three balls) polygonising and drawing one frame, against the quads that
// frame drew, replayed from a buffer filled beforehand with the same draw calls.
bool BenchMetaballFrame(CRecordingDevice& device) {
    CMetaballLayer balls(&device);
    balls.SetParam("Texture", "bench_layers.png");
    balls.SetParam("StableTime", "1000");
    balls.Init();
    // At main's 25 frames a second this is two seconds into the show. It is set before the
    // recorded frame, so that the recording and the timed frames start from the same clock.
    CClock::SetFrame(50);
    // Recording is on for this one frame because the replay needs its vertices, and goes off again
    // before anything is timed.
    device.SetRecordCalls(true);
    device.ResetLog();
    balls.Tick(TestFrame());
    // A copy, since the timed rounds clear the device's log while the frame's size is still needed
    // for the check.
    std::vector<RecordedDraw> frame = device.Draws();
    device.SetRecordCalls(false);
    std::vector<Quad> sprites;
    std::vector<RenderVertex> glows;
    for (const RecordedDraw& draw : frame) {
        // A draw of four vertices is taken for a sprite and any other for the glows. Only one glow
        // draw is kept: a second would replace the first, and the replay would then fall short of
        // the recorded count and be stopped by the check below.
        if (draw.vertices.size() == 4) sprites.push_back({draw.vertices[0], draw.vertices[1], draw.vertices[2], draw.vertices[3]});
        else glows = draw.vertices;
    }
    CVertexBuffer* glowBuffer = device.CreateVertexBuffer();
    glowBuffer->Create(false, static_cast<int>(glows.size()), 768, false);
    if (auto* vertices = static_cast<RenderVertex*>(glowBuffer->Lock())) {
        std::copy(glows.begin(), glows.end(), vertices);
        glowBuffer->Unlock();
    }
    auto layerFrame = [&] {
        for (int round = 0; round < 10; ++round) {
            device.ResetLog();
            // The layer works out its surface again in each round, while the other side only
            // submits vertices kept from the recording.
            balls.Tick(TestFrame());
        }
    };
    auto preparedFrame = [&] {
        for (int round = 0; round < 10; ++round) {
            device.ResetLog();
            // The sprites go first and the glows last, whatever order the layer drew them in: the
            // check compares the number of draws, not their order.
            for (const Quad& sprite : sprites) device.Draw(kTriangleStrip, sprite.data(), 4);
            glowBuffer->DrawIndexed();
        }
    };
    size_t layerDraws = 0, preparedDraws = 0;
    bench::PairTiming timing = bench::TimeSideBySide(CountingDraws(device, layerFrame, layerDraws),
                                                     CountingDraws(device, preparedFrame, preparedDraws));
    // Both kinds must be present, or the replay would leave out part of what the figure names. The
    // replay makes one draw per sprite plus one for the glows, which must equal the recorded
    // frame.
    bench::Expect(!sprites.empty() && !glows.empty() && layerDraws == frame.size() && preparedDraws == frame.size(),
                  "a metaball frame drew %zu times (%zu sprites and glows of %zu vertices kept), the prepared one %zu",
                  layerDraws, sprites.size(), glows.size(), preparedDraws);
    bool ok = bench::Report("layers_metaball_frame_vs_prepared_triangles", timing, 3.0);
    device.DeleteVertexBuffer(glowBuffer);
    balls.Release();
    return ok;
}

}  // namespace

int main() {
    constexpr int kLayers = 500;
    CClock::SetFixedStep(true, 25.0f);
    CClock::SetFrame(0);
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);

    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The text and metaball figures load this picture too: the file and its search path must be in
    // place before the first Init. The layers name it without a folder.
    WriteBytes((folder / "bench_layers.png").string(), BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_RGB, 8}));
    AddSearchPath(folder.string());
    std::vector<std::unique_ptr<CGfxLayer>> layers;
    for (int n = 0; n < kLayers; ++n) {
        auto layer = std::make_unique<CGfxLayer>(&device);
        layer->SetParam("Texture", "bench_layers.png");
        layer->SetParam("StableTime", "1000");
        // Even layers go to one side and odd ones to the other, 250 each.
        layer->SetParam("XOffset", n % 2 ? "0.1" : "-0.1");
        layer->Init();
        layers.push_back(std::move(layer));
    }
    // The layers were initialised at frame 0 and are drawn at frame 25, one second later at this
    // rate.
    CClock::SetFrame(25);

    const Quad& quad = UnitQuad();
    auto layerFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            device.ResetLog();
            for (auto& layer : layers) layer->Tick(TestFrame());
        }
    };
    auto bareFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            device.ResetLog();
            for (int n = 0; n < kLayers; ++n) device.Draw(kTriangleStrip, quad.data(), 4);
        }
    };
    size_t layerDraws = 0, bareDraws = 0;
    bench::PairTiming timing = bench::TimeSideBySide(CountingDraws(device, layerFrame, layerDraws),
                                                     CountingDraws(device, bareFrame, bareDraws));
    // 500 draws on each side, from the last of the 20 rounds: a layer that drew nothing, or more
    // than one quad, would stop the benchmark here.
    bench::Expect(layerDraws == size_t(kLayers) && bareDraws == size_t(kLayers), "%d layers drew %zu quads, bare %zu",
                  kLayers, layerDraws, bareDraws);
    bool ok = bench::Report("layers_500_gfx_layers_vs_500_bare_draws", timing, 3.0);
    for (auto& layer : layers) layer->Release();
    // The call stands before `&& ok` so that it runs even after a missed goal; the other way round
    // a miss would skip the remaining figures.
    ok = TextLayerFigure(device) && ok;
    ok = BenchMetaballFrame(device) && ok;
    return ok ? 0 : 1;
}
