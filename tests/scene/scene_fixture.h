// Scenes built with the MDL4 builder, served as embedded files and loaded on the recording device,
// with the log captured.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"
#include "support/mdl4_builder.h"

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Particle streams draw random numbers: fixed for the whole process (the clock's first Init would
        // otherwise seed from the time of day).
        CRandom::SetSeed(1);
        m_device.Open(nullptr, false, 640, 480, 32);
        SetLogSink(&CaptureLog, this);
    }
    void TearDown() override {
        SetLogSink(nullptr, nullptr);
        for (const std::string& name : m_names) RemoveEmbeddedResource(name);
    }

    // Serves the bytes under the name for the file system (they live as long as the test).
    void Serve(const std::string& name, std::vector<unsigned char> bytes) {
        m_files.push_back(std::move(bytes));
        RegisterEmbeddedResource(name, m_files.back().data(), m_files.back().size());
        m_names.push_back(name);
    }
    std::unique_ptr<CScene> Load(const Mdl4Chunk& root, const std::string& name = "test.kyrelmdl4") {
        Serve(name, BuildMdl4(root));
        auto scene = std::make_unique<CScene>(&m_device);
        scene->Load(name);
        return scene;
    }
    std::unique_ptr<CScene> Read(const Mdl4Chunk& root, const std::string& name = "test.kyrelmdl4") {
        Serve(name, BuildMdl4(root));
        auto scene = std::make_unique<CScene>(&m_device);
        scene->ReadFile(name);
        return scene;
    }
    // The message a load of these bytes stops with, or "" when it loads.
    std::string LoadError(std::vector<unsigned char> bytes, const std::string& name = "bad.kyrelmdl4") {
        Serve(name, std::move(bytes));
        try {
            CScene scene(&m_device);
            scene.Load(name);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
    bool Logged(const std::string& line) const {
        for (const std::string& text : m_log)
            if (text == line) return true;
        return false;
    }
    int CountLogged(const std::string& line) const {
        int count = 0;
        for (const std::string& text : m_log) count += text == line;
        return count;
    }

    CRecordingDevice m_device;
    std::vector<std::string> m_log;

private:
    static void CaptureLog(void* test, const char* text) { static_cast<SceneTest*>(test)->m_log.push_back(text); }

    std::list<std::vector<unsigned char>> m_files;
    std::vector<std::string> m_names;
};
