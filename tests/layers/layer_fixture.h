// A recording device, a fixed-step show clock and small pictures on disk for the layer tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/layer_factory.h"
#include "render/recording_device.h"
#include "support/test_frame.h"

struct LayerBounds {
    float minX, maxX, minY, maxY;
};

inline LayerBounds BoundsOf(const std::vector<RenderVertex>& vertices) {
    LayerBounds b{1e9f, -1e9f, 1e9f, -1e9f};
    for (const RenderVertex& v : vertices) {
        b.minX = std::min(b.minX, v.x);
        b.maxX = std::max(b.maxX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxY = std::max(b.maxY, v.y);
    }
    return b;
}

inline int AlphaOf(const RenderVertex& vertex) { return static_cast<int>(vertex.diffuse >> 24); }

using ParamList = std::vector<std::pair<std::string, std::string>>;

// Layers are released by their owner before they are deleted; the tests own theirs the same way.
struct ReleaseThenDelete {
    template <class Layer>
    void operator()(Layer* layer) const {
        layer->Release();
        delete layer;
    }
};
template <class Layer>
using OwnedLayer = std::unique_ptr<Layer, ReleaseThenDelete>;

class LayerTest : public ::testing::Test {
protected:
    static constexpr float kStepsPerSecond = 100.0f;

    static void SetUpTestSuite();
    void SetUp() override {
        CClock::SetFixedStep(true, kStepsPerSecond);
        CClock::SetFrame(0);
        // Fixed for the whole process: the clock's first Init (at the first engine object) would otherwise
        // seed from the time of day, after this.
        CRandom::SetSeed(1);
        m_device.Open(nullptr, false, 640, 480, 32);
        SetLogSink(&CaptureLog, this);
    }
    void TearDown() override {
        SetLogSink(nullptr, nullptr);
        CClock::SetFixedStep(false, 0.0f);
    }

    static void At(float seconds) { CClock::SetFrame(static_cast<unsigned int>(std::lround(seconds * kStepsPerSecond))); }

    // Constructs the layer, named as its table row names it, sets its parameters in order and initialises it
    // at clock time 0.
    template <class Layer>
    OwnedLayer<Layer> Make(const ParamList& params) {
        OwnedLayer<Layer> layer(new Layer(&m_device));
        CLayerFactory::Get().NameAsRegistered(layer.get(), CLayerFactory::Row<Layer>());
        layer->SetLocation("test.txt(1)");
        for (const auto& [name, value] : params) layer->SetParam(name, value);
        At(0.0f);
        layer->SetCreationFrame(TestFrame(&m_device));
        layer->Init();
        return layer;
    }

    // Ticks the layer at each time and returns the draws of the last tick.
    template <class Layer>
    std::vector<RecordedDraw> TickAt(Layer& layer, std::initializer_list<float> times) {
        for (float t : times) {
            At(t);
            m_device.ResetLog();
            layer.Tick(TestFrame());
        }
        return m_device.Draws();
    }

    bool Logged(const std::string& part) const {
        return std::any_of(m_log.begin(), m_log.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    CRecordingDevice m_device;
    std::vector<std::string> m_log;

private:
    static void CaptureLog(void* self, const char* text) { static_cast<LayerTest*>(self)->m_log.emplace_back(text); }
};
