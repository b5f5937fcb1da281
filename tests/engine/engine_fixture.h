// A fixed-step show clock and small layer and modifier classes that record what the engine asks of them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/layer.h"
#include "layers/envelope_layer.h"
#include "modifiers/envelope_modifier.h"
#include "render/device.h"

// Everything the test classes were asked, in order: "Init:<name>", "Render:<name>", "Release:<name>" ...
inline std::vector<std::string>& EngineEvents() {
    // One list for the whole process, shared by every source file that includes this header; SetUp
    // empties it so that events do not carry over between tests.
    static std::vector<std::string> events;
    return events;
}

// A layer whose Fail parameter picks where it breaks: "init" throws from Init, "render" throws a
// plain runtime_error from Render, and "user" raises a user error there.
class CTestLayer : public CLayer {
public:
    explicit CTestLayer(CRenderDevice* device) : CLayer(device) {
        BindString("Fail", &m_fail);
        BindFloat("Value", &m_value);
    }
    void Init() override {
        // Recorded before the throw, so a failed Init still shows up in the events.
        EngineEvents().push_back("Init:" + Label());
        if (m_fail == "init") throw std::runtime_error("init failed");
    }
    void Release() override { EngineEvents().push_back("Release:" + Label()); }
    void ApplyChildren(const std::vector<ScriptEvent>& children, const FrameContext&) override {
        // Calls with no children leave no event, which keeps expected lists short.
        if (!children.empty()) EngineEvents().push_back("Children:" + Label() + ":" + std::to_string(children.size()));
    }
    const char* GetClassName() const override { return "CTestLayer"; }
    void Render(const FrameContext&) override {
        EngineEvents().push_back("Render:" + Label());
        if (m_fail == "render") throw std::runtime_error("memory fault");
        if (m_fail == "user") ThrowUserError("layer's own message");
        // Works without a device too: the event is recorded and only the draw is skipped.
        if (m_device) {
            RenderVertex quad[4] = {};
            m_device->Draw(kTriangleStrip, quad, 4);
        }
    }
    std::string Label() const { return m_name.empty() ? std::string("(anonymous)") : m_name; }
    float m_value = 0.0f;

private:
    std::string m_fail;
};

// Keeps the last phase drawn; m_phase stays empty until the envelope first calls one of the three
// methods.
class CTestEnvelopeLayer : public CEnvelopeLayer {
public:
    CTestEnvelopeLayer() : CEnvelopeLayer(nullptr) {}
    void Release() override {}
    const char* GetClassName() const override { return "CTestEnvelopeLayer"; }
    void DrawRising() override { m_phase = "rising"; }
    void DrawStable() override { m_phase = "stable"; }
    void DrawFalling() override { m_phase = "falling"; }
    std::string m_phase;
};

// Records the stable and pre-stable phases only; other phases leave m_phase as it was.
class CTestModifier : public CEnvelopeModifier {
public:
    CTestModifier(CRenderDevice* device, CScene* scene) : CEnvelopeModifier(device, scene) {}
    const char* GetScriptName() const override { return "LensDeform"; }
    void DrawStable() override { m_phase = "stable"; }
    void PreStable() override { m_phase = "pre-stable"; }
    std::string m_phase;
};

class EngineTest : public ::testing::Test {
protected:
    // A power of two, so times such as 0.5 s (frame 64) are exact in a float.
    static constexpr float kStepsPerSecond = 128.0f;

    // A derived fixture that overrides this must call it, or the clock, seed, events and log sink
    // stay unset.
    void SetUp() override {
        CClock::SetFixedStep(true, kStepsPerSecond);
        CClock::SetFrame(0);
        CClock::SetSpeed(1.0f);
        // Fixed for the whole process: the clock's first Init would otherwise seed from the time of day.
        CRandom::SetSeed(1);
        EngineEvents().clear();
        SetLogSink(&CaptureLog, this);
    }
    void TearDown() override {
        // The sink holds a raw pointer to this fixture, so it must be removed before the object
        // goes away.
        SetLogSink(nullptr, nullptr);
        CClock::SetFixedStep(false, 0.0f);
    }
    // Rounds to the nearest frame: 0.3 s is 38.4 steps, so frame 38, or 0.296875 s. Seconds must
    // not be negative, as the frame is unsigned.
    static void At(float seconds) { CClock::SetFrame(static_cast<unsigned int>(std::lround(seconds * kStepsPerSecond))); }
    static void CaptureLog(void* self, const char* text) { static_cast<EngineTest*>(self)->m_log.push_back(text); }
    // Matches part of any line captured since SetUp, not just the latest.
    bool Logged(const std::string& text) const {
        for (const std::string& line : m_log) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> m_log;
};
