// One frame of 500 graphic layers on the recording device against 500 bare quad draws on it.
#include <png.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../bench_report.h"
#include "base/clock.h"
#include "layers/gfx_layer.h"
#include "layers/layer_common.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "support/image_builder.h"

int main() {
    constexpr int kLayers = 500;
    CClock::SetFixedStep(true, 25.0f);
    CClock::SetFrame(0);
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);

    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    WriteBytes((folder / "bench_layers.png").string(), BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_RGB, 8}));
    AddSearchPath(folder.string());
    std::vector<std::unique_ptr<CGfxLayer>> layers;
    for (int n = 0; n < kLayers; ++n) {
        auto layer = std::make_unique<CGfxLayer>(&device, nullptr);
        layer->SetParam("Texture", "bench_layers.png");
        layer->SetParam("StableTime", "1000");
        layer->SetParam("XOffset", n % 2 ? "0.1" : "-0.1");
        layer->Init();
        layers.push_back(std::move(layer));
    }
    CClock::SetFrame(25);

    const Quad& quad = UnitQuad();
    auto layerFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            device.ResetLog();
            for (auto& layer : layers) layer->Tick();
        }
    };
    auto bareFrame = [&] {
        for (int round = 0; round < 20; ++round) {
            device.ResetLog();
            for (int n = 0; n < kLayers; ++n) device.Draw(kTriangleStrip, quad.data(), 4);
        }
    };
    bench::PairTiming timing = bench::TimeSideBySide(layerFrame, bareFrame);
    bool ok = bench::Report("layers_500_gfx_layers_vs_500_bare_draws", timing.Ratio(), 3.0);
    for (auto& layer : layers) layer->Release();
    return ok ? 0 : 1;
}
