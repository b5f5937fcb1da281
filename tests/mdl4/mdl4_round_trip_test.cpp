// kyrel-mdl4's output loaded by the player's own scene reader on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "round_trip_fixture.h"
#include "render/device_objects.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "scene/material.h"
#include "scene/object_flags.h"
#include "scene/object_tracks.h"
#include "scene/scene.h"

TEST_F(RoundTripTest, ObjMeshAndMaterialLoadWithTheirNamesAndCounts) {
    // Both files have to be on disk before the conversion, since the material checks further down
    // rely on what box.mtl supplies.
    Write("box.mtl", kWoodBoxMtl);
    Write("box.obj", kWoodBoxObj);
    // A failed conversion or load has already been reported with its reason when null comes back,
    // so the assertion below only stops the test before the pointer is used.
    std::unique_ptr<CScene> scene = ConvertAndLoad("box.obj");
    ASSERT_NE(scene, nullptr);

    ASSERT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->namedObjects.size(), 1u);
    CMeshe* box = scene->FindMeshe("Box.NoCull");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->HasFlags(kFlagNoCull)) << "the name typed in the modelling tool still carries its flag";
    EXPECT_EQ(box->vertexCount, 4);
    EXPECT_EQ(box->faceCount, 2);
    EXPECT_EQ(scene->GetVertexTotal(), 4);
    EXPECT_EQ(scene->GetFaceTotal(), 2);

    ASSERT_EQ(scene->materials.size(), 1u);
    CMaterial* wood = scene->FindMaterial("Wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(box->material, wood);
    ASSERT_EQ(wood->maps.size(), 1u);
    // The fixture converts with --no-textures, so the map's name must survive even though no
    // picture is written here.
    EXPECT_EQ(wood->maps[0].fileName, "textures/wood.png");
    EXPECT_FLOAT_EQ(wood->diffuse[2], 0.25f);
    // Index 0 is the opacity and the colour follows it. Transparency 128 leaves 127 of 255, about
    // 0.498, hence the tolerance instead of an exact 0.5.
    EXPECT_NEAR(wood->diffuse[0], 0.5f, 0.01f) << "half transparent";

    ASSERT_NE(box->GetVertexBuffer(), nullptr);
    // Two triangles of three indices each.
    EXPECT_EQ(box->GetVertexBuffer()->GetIndexCount(), 6);
    auto* vertices = static_cast<const RenderVertex*>(box->GetVertexBuffer()->Lock());
    float width = 0.0f;
    // Taking the largest x keeps the check independent of the order in which the converter writes
    // the vertices.
    for (int i = 0; i < 4; ++i) width = std::max(width, vertices[i].x);
    EXPECT_FLOAT_EQ(width, 2.0f);
    // White under a texture, with the material's opacity (transparency 128) as alpha.
    EXPECT_EQ(vertices[0].diffuse, 0x7FFFFFFFu);
}

TEST_F(RoundTripTest, GltfHierarchyAndAnimatedPositionLoad) {
    Write("anim.gltf", ArmAnimationGltf());
    std::unique_ptr<CScene> scene = ConvertAndLoad("anim.gltf");
    ASSERT_NE(scene, nullptr);

    EXPECT_EQ(scene->GetFrameCount(), 30u);
    EXPECT_EQ(scene->meshes.size(), 2u);
    // One more than the meshes, because Base is a named object without geometry of its own.
    EXPECT_EQ(scene->namedObjects.size(), 3u) << "Base, Arm.NoCull and Ground";
    // Arm.NoCull accounts for three vertices and one face, which leaves the same for Ground.
    EXPECT_EQ(scene->GetVertexTotal(), 6);
    EXPECT_EQ(scene->GetFaceTotal(), 2);
    C3DObjectAnim* base = scene->FindObject("Base");
    CMeshe* arm = scene->FindMeshe("Arm.NoCull");
    CMeshe* ground = scene->FindMeshe("Ground");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(base->GetUserProperty("Speed", ""), "2.5");
    EXPECT_EQ(arm->GetParent(), base);
    EXPECT_EQ(ground->GetParent(), nullptr);
    EXPECT_EQ(arm->vertexCount, 3);
    EXPECT_EQ(arm->faceCount, 1);

    // This must stop the test on failure, as the loop below dereferences the tracks.
    ASSERT_NE(arm->GetTracks(), nullptr);
    EXPECT_EQ(ground->GetTracks(), nullptr) << "a still mesh stays static";
    // The arm slides along x by 3 units a second at 30 frames a second, from its parent's origin.
    for (float frame : {0.0f, 10.0f, 15.0f, 30.0f}) {
        Vector3 position = EvaluateVector(arm->GetTracks()->position, frame);
        // Frame 10 gives 3 * 10 / 30 = 1 and frame 30 gives the full 3.
        EXPECT_NEAR(position.x, 3.0f * frame / 30.0f, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(position.y, 0.0f, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(position.z, 0.0f, 1e-5f) << "frame " << frame;
    }
    // Asks the object itself instead of its track, and must get the same 3 * 15 / 30 = 1.5.
    EXPECT_NEAR(arm->GetPosition(15.0f).x, 1.5f, 1e-4f);
}
