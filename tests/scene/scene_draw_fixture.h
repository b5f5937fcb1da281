// Scenes loaded on the recording device with a camera in front of them, and the draws of a frame
// named by the meshes they drew.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene_fixture.h"
#include "support/image_builder.h"

class SceneDrawTest : public SceneTest {
protected:
    // A camera at z = -10 looking at the origin along +z (the file's field of view is 1.3 times the real one).
    std::unique_ptr<CScene> LoadViewed(Mdl4Chunk root, const std::string& name) {
        root.Add(mdl4::Camera("Eye", "", {0, 0, -10}, 1.3f, 0, "", {0, 0, 0}));
        m_device.SetNearPlane(1.0f);
        m_device.SetFarPlane(1000.0f);
        auto scene = Load(root, name);
        scene->showBoxes = false;
        scene->showFaceCount = false;
        return scene;
    }

    // A prepared scene of a mirror ball at the origin, textured, and a cube East of it at x = 10.
    std::unique_ptr<CScene> LoadMirrorAndEast(const std::string& name) {
        Serve("glass.jpg", BuildJpeg(4, 4, std::vector<unsigned char>(4 * 4 * 3, 60)));
        Mdl4Chunk root = mdl4::Root(10);
        root.Add(mdl4::Material("Glass", {{"diffuse", "glass.jpg"}}));
        root.Add(mdl4::CubeMeshe("Ball.Mirror", {0, 0, 0}, "Glass"));
        root.Add(mdl4::CubeMeshe("East", {10, 0, 0}));
        auto scene = LoadViewed(root, name);
        scene->Prepare();
        return scene;
    }

    // The mesh draws of the frame, each named by the mesh standing at its world translation.
    std::vector<std::string> DrawnMeshes(const CScene& scene) const {
        std::vector<std::string> names;
        for (const RecordedDraw& draw : m_device.Draws()) {
            if (draw.type != kTriangleList) continue;
            Vector3 at = GetTranslation(draw.state.world);
            for (const CMeshe* meshe : scene.meshes)
                if (ToVector3(meshe->currentPosition) == at) names.push_back(meshe->GetName());
        }
        return names;
    }

    const RecordedDraw* DrawOf(const CScene& scene, const std::string& name) const {
        const CMeshe* meshe = scene.FindMeshe(name);
        for (const RecordedDraw& draw : m_device.Draws())
            if (draw.type == kTriangleList && GetTranslation(draw.state.world) == ToVector3(meshe->currentPosition))
                return &draw;
        return nullptr;
    }
};
