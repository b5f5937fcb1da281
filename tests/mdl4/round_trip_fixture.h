// kyrel-mdl4's output loaded by the player's own scene reader on the recording device.
#pragma once

#include <memory>
#include <string>

#include "converter_fixture.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "scene/scene.h"

class RoundTripTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        ResetFileSystem();
        LoadNoArchives();
        m_device.Open(nullptr, false, 640, 480, 32);
    }
    void TearDown() override {
        ResetFileSystem();
        ConverterTest::TearDown();
    }

    // Converts name and loads the result as the player does; null (with the reason reported) when either fails.
    std::unique_ptr<CScene> ConvertAndLoad(const std::string& name) {
        WalkedChunk root;
        if (!ConvertAndWalk(name, root, "--quiet --no-textures")) return nullptr;
        auto scene = std::make_unique<CScene>(&m_device);
        try {
            scene->Load(Path("out.kyrelmdl4"));
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the player refused the converter's output: " << error.what();
            return nullptr;
        }
        return scene;
    }

    CRecordingDevice m_device;
};
