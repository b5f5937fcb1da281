// kyrel-mdl4 on real models made by other tools: Debian's assimp-testmodels (scripts/install-deps installs
// it), converted and loaded by the player's own reader, and checked against assimp's own reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "round_trip_fixture.h"
#include "render/device_objects.h"
#include "render/recording_device.h"
#include "resources/file.h"
#include "scene/bone.h"
#include "render/texture.h"
#include "scene/material.h"
#include "scene/scene.h"

namespace {

const char kCorpus[] = "/usr/share/assimp/models/";

struct Box {
    aiVector3D low{std::numeric_limits<float>::max()}, high{-std::numeric_limits<float>::max()};
    void Add(const aiVector3D& p) {
        low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    float Diagonal() const { return (high - low).Length(); }
};

// A node's transform at the first frame of the first animation, as assimp's own viewers pose it.
aiMatrix4x4 FirstFrameGlobal(const aiScene& scene, const aiNode* node) {
    aiMatrix4x4 local = node->mTransformation;
    if (scene.mNumAnimations > 0) {
        const aiAnimation& animation = *scene.mAnimations[0];
        for (unsigned index = 0; index < animation.mNumChannels; ++index) {
            const aiNodeAnim& channel = *animation.mChannels[index];
            if (channel.mNodeName != node->mName) continue;
            aiVector3D scale, position;
            aiQuaternion rotation;
            local.Decompose(scale, rotation, position);
            if (channel.mNumPositionKeys) position = channel.mPositionKeys[0].mValue;
            if (channel.mNumRotationKeys) rotation = channel.mRotationKeys[0].mValue;
            if (channel.mNumScalingKeys) scale = channel.mScalingKeys[0].mValue;
            local = aiMatrix4x4(scale, rotation, position);
        }
    }
    return node->mParent ? FirstFrameGlobal(scene, node->mParent) * local : local;
}

// Every weighted vertex of every skinned mesh at the first frame, mirrored into the player's frame.
Box AssimpSkinBox(const std::string& model) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(model, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
    Box box;
    if (!scene) return box;
    for (unsigned meshIndex = 0; meshIndex < scene->mNumMeshes; ++meshIndex) {
        const aiMesh& mesh = *scene->mMeshes[meshIndex];
        if (!mesh.HasBones()) continue;
        std::vector<aiVector3D> posed(mesh.mNumVertices, aiVector3D(0.0f));
        std::vector<bool> weighted(mesh.mNumVertices, false);
        for (unsigned boneIndex = 0; boneIndex < mesh.mNumBones; ++boneIndex) {
            const aiBone& bone = *mesh.mBones[boneIndex];
            const aiNode* node = scene->mRootNode->FindNode(bone.mName);
            if (!node) continue;
            aiMatrix4x4 skinning = FirstFrameGlobal(*scene, node) * bone.mOffsetMatrix;
            for (unsigned index = 0; index < bone.mNumWeights; ++index) {
                const aiVertexWeight& weight = bone.mWeights[index];
                if (weight.mVertexId >= mesh.mNumVertices) continue;
                posed[weight.mVertexId] += (skinning * mesh.mVertices[weight.mVertexId]) * weight.mWeight;
                weighted[weight.mVertexId] = true;
            }
        }
        for (unsigned vertex = 0; vertex < mesh.mNumVertices; ++vertex)
            if (weighted[vertex]) box.Add(aiVector3D(posed[vertex].x, posed[vertex].y, -posed[vertex].z));
    }
    return box;
}

// Every vertex of every mesh without bones at the first frame, mirrored into the player's frame.
void AddPlacedNode(const aiScene& scene, const aiNode* node, Box& box) {
    aiMatrix4x4 place = FirstFrameGlobal(scene, node);
    for (unsigned index = 0; index < node->mNumMeshes; ++index) {
        const aiMesh& mesh = *scene.mMeshes[node->mMeshes[index]];
        if (mesh.HasBones() || !(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        for (unsigned vertex = 0; vertex < mesh.mNumVertices; ++vertex) {
            aiVector3D p = place * mesh.mVertices[vertex];
            box.Add(aiVector3D(p.x, p.y, -p.z));
        }
    }
    for (unsigned index = 0; index < node->mNumChildren; ++index) AddPlacedNode(scene, node->mChildren[index], box);
}

Box AssimpPlacedBox(const std::string& model) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(model, aiProcess_Triangulate | aiProcess_SortByPType);
    Box box;
    if (scene) AddPlacedNode(*scene, scene->mRootNode, box);
    return box;
}

// The same vertices where the player places them at frame 0.
Box PlayerPlacedBox(CScene& scene) {
    scene.UpdateObjects(0.0f);
    Box box;
    for (CMeshe* meshe : scene.meshes) {
        CVertexBuffer* buffer = meshe->GetVertexBuffer();
        if (!meshe->bones.empty() || !buffer) continue;
        const auto* vertices = static_cast<const RenderVertex*>(buffer->Lock());
        for (int index = 0; vertices && index < buffer->GetVertexCount(); ++index) {
            Vector3 p = TransformPoint(meshe->world, {vertices[index].x, vertices[index].y, vertices[index].z});
            box.Add(aiVector3D(p.x, p.y, p.z));
        }
        buffer->Unlock();
    }
    return box;
}

void ExpectSameBox(const Box& drawn, const Box& expected, const std::string& what) {
    ASSERT_GT(expected.Diagonal(), 0.0f) << what;
    float tolerance = 0.02f * expected.Diagonal();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(drawn.low[axis], expected.low[axis], tolerance) << what << " axis " << axis;
        EXPECT_NEAR(drawn.high[axis], expected.high[axis], tolerance) << what << " axis " << axis;
    }
}

// The same vertices as the player skins them at frame 0.
Box PlayerSkinBox(CScene& scene) {
    Box box;
    for (CMeshe* meshe : scene.meshes) {
        if (meshe->bones.empty() || meshe->workingVertices.empty()) continue;
        meshe->Skin(0.0f);
        std::vector<bool> weighted(meshe->sourceVertices.size(), false);
        for (const auto& bone : meshe->bones)
            for (const BoneWeight& weight : bone->weights)
                if (weight.vertex < weighted.size()) weighted[weight.vertex] = true;
        for (size_t vertex = 0; vertex < weighted.size(); ++vertex) {
            const RenderVertex& v = meshe->sourceVertices[vertex];
            if (weighted[vertex]) box.Add(aiVector3D(v.x, v.y, v.z));
        }
    }
    return box;
}

enum Check : unsigned {
    kLoads = 1,          // the player reads the result
    kSkinPose = 2,       // skinned meshes stand at frame 0 as assimp poses them
    kNoBlackMaterial = 4,  // every material shows a colour
    kPlaced = 8,         // meshes without bones stand at frame 0 where assimp places them
    kTextures = 16,      // every map names a picture beside the scene that the player reads whole
};

class CorpusTest : public RoundTripTest {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kCorpus))
            GTEST_SKIP() << "the models of assimp-testmodels are not installed (scripts/install-deps installs them)";
        RoundTripTest::SetUp();
    }
    void TearDown() override {
        if (!m_folder.empty()) RoundTripTest::TearDown();
    }
};

}  // namespace

TEST_F(CorpusTest, ModelsFromOtherToolsConvertAsTheyShow) {
    struct Case {
        const char* model;
        int status;
        const char* message;  // a piece of what the tool writes
        unsigned checks;
    } cases[] = {
        // Skins under a scaled armature keep its scale; an unscaled skin as before.
        {"FBX/huesitos.fbx", 0, "", kLoads | kSkinPose},
        {"FBX/animation_with_skeleton.fbx", 0, "", kLoads | kSkinPose},
        {"X/Testwuson.X", 0, "", kLoads | kSkinPose},
        // Materials without a diffuse colour.
        {"Collada/cameras.dae", 0, "", kLoads | kNoBlackMaterial},
        {"Collada/lights.dae", 0, "", kLoads | kNoBlackMaterial},
        {"B3D/WusonBlitz.b3d", 0, "", kLoads | kNoBlackMaterial},
        {"MD5/SimpleCube.md5mesh", 0, "", kLoads | kNoBlackMaterial},
        // A mesh below a moving camera, and plain hierarchies.
        {"3DS/CameraRollAnimWithChildObject.3ds", 0, "", kLoads | kPlaced},
        {"Collada/duck.dae", 0, "", kLoads | kPlaced | kTextures},
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 0, "", kLoads | kPlaced | kTextures},
        // Textures the player cannot read as they are: a TGA, a member of a .zae archive, pictures stored
        // inside an FBX and a binary glTF.
        {"Collada/duck.zae", 0, "", kLoads | kTextures},
        {"FBX/box_orphant_embedded_texture.fbx", 0, "", kLoads | kTextures},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 0, "", kLoads | kTextures},
        // Refusals with their reason, and nothing written.
        {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", 1, "is not a finite number", 0},
        {"invalid/OutOfMemory.off", 1, "needs more memory than the converter may take", 0},
    };
    for (const Case& test : cases) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator stops the process on a failed allocation instead of throwing.
        if (std::string(test.model) == "invalid/OutOfMemory.off") continue;
#endif
        std::string model = std::string(kCorpus) + test.model;
        std::filesystem::remove(Path("out.kyrelmdl4"));
        ToolRun run = Convert("--quiet " + model + " " + Path("out.kyrelmdl4"));
        EXPECT_EQ(run.status, test.status) << test.model << "\n" << run.out;
        EXPECT_NE(run.out.find(test.message), std::string::npos) << test.model << "\n" << run.out;
        if (test.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(Path("out.kyrelmdl4"))) << test.model;
            continue;
        }
        auto scene = std::make_unique<CScene>(&m_device);
        try {
            scene->Load(Path("out.kyrelmdl4"));
        } catch (const std::exception& error) {
            ADD_FAILURE() << test.model << ": the player refused the result: " << error.what();
            continue;
        }
        if (test.checks & kSkinPose) ExpectSameBox(PlayerSkinBox(*scene), AssimpSkinBox(model), test.model);
        if (test.checks & kPlaced) ExpectSameBox(PlayerPlacedBox(*scene), AssimpPlacedBox(model), test.model);
        if (test.checks & kTextures) {
            size_t maps = 0;
            for (CMaterial* material : scene->materials) {
                for (const TextureMap& map : material->maps) {
                    ++maps;
                    std::vector<uint8_t> pixels;
                    int width = 0, height = 0;
                    try {
                        CTexture::LoadGFX(Path(map.fileName).c_str(), pixels, width, height);
                    } catch (const std::exception& error) {
                        ADD_FAILURE() << test.model << ": " << map.fileName << ": " << error.what();
                        continue;
                    }
                    EXPECT_EQ(width & (width - 1), 0) << test.model << " " << map.fileName << " " << width;
                    EXPECT_EQ(height & (height - 1), 0) << test.model << " " << map.fileName << " " << height;
                }
            }
            EXPECT_GT(maps, 0u) << test.model;
        }
        if (test.checks & kNoBlackMaterial) {
            EXPECT_FALSE(scene->materials.empty()) << test.model;
            for (CMaterial* material : scene->materials)
                EXPECT_GT(material->diffuse[1] + material->diffuse[2] + material->diffuse[3], 0.5f)
                    << test.model << " " << material->name;
        }
    }
}
