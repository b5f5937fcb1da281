// Scene modifiers on the recording device: a scene built with the MDL4 builder, modifiers created
// by their script names, set up, and stepped frame by frame on the fixed-step show clock.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/mdl_modifier.h"
#include "engine/modifier_factory.h"
#include "layers/layer_fixture.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"
#include "support/test_frame.h"

template <class Modifier = CMDLModifier>
using OwnedModifier = std::unique_ptr<Modifier, ReleaseThenDelete>;

class ModifierTest : public LayerTest {
protected:
    void TearDown() override {
        m_scene.reset();
        for (const std::string& name : m_served) RemoveEmbeddedResource(name);
        LayerTest::TearDown();
    }

    // Serves the bytes under the name for the file system (they live as long as the test).
    void Serve(const std::string& name, std::vector<unsigned char> bytes) {
        m_files.push_back(std::move(bytes));
        RegisterEmbeddedResource(name, m_files.back().data(), m_files.back().size());
        m_served.push_back(name);
    }

    // Loads the scene the modifiers made after this work on.
    CScene& LoadScene(const Mdl4Chunk& root, const std::string& name = "scene.kyrelmdl4") {
        Serve(name, BuildMdl4(root));
        m_scene = std::make_unique<CScene>(&m_device);
        m_scene->Load(name);
        return *m_scene;
    }

    // Creates the modifier by its script name, sets its parameters in order and initialises it at time 0.
    OwnedModifier<> Make(const std::string& scriptName, const ParamList& params) {
        OwnedModifier<> modifier(CModifierFactory::Get().Create(&m_device, m_scene.get(), scriptName));
        modifier->SetLocation("test.txt(1)");
        for (const auto& [name, value] : params) modifier->SetParam(name, value);
        At(0.0f);
        modifier->SetCreationFrame(TestFrame(&m_device));
        modifier->Init();
        return modifier;
    }
    template <class Modifier>
    OwnedModifier<Modifier> MakeAs(const std::string& scriptName, const ParamList& params) {
        OwnedModifier<> made = Make(scriptName, params);
        auto* typed = dynamic_cast<Modifier*>(made.get());
        EXPECT_NE(typed, nullptr) << scriptName;
        made.release();
        return OwnedModifier<Modifier>(typed);
    }

    // The message the modifier's creation or Init stops with, or "" when it starts.
    std::string InitError(const std::string& scriptName, const ParamList& params) {
        try {
            Make(scriptName, params);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // One frame at show time t as the scene player runs it: the modifier's step before the scene,
    // then its step after; answers the draws of that frame.
    std::vector<RecordedDraw> Frame(CMDLModifier& modifier, float t) {
        At(t);
        m_device.ResetLog();
        modifier.TickPre(TestFrame());
        modifier.Tick(TestFrame());
        return m_device.Draws();
    }

    std::unique_ptr<CScene> m_scene;

private:
    std::list<std::vector<unsigned char>> m_files;
    std::vector<std::string> m_served;
};
