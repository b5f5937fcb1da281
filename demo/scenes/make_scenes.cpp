// Builds the bundled show's 3D scene in code, as a modelling tool would hand it over, and writes it
// through the model converter: a hall with a mirror ball, a skinned tentacle swaying to the beat,
// orbiting lamps with halos, a spot light, a turning crate, a water quad and a camera flight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "mdl4_chunk_writer.h"
#include "scene_converter.h"

namespace {

constexpr double kFramesPerSecond = 30.0;
constexpr double kSeconds = 48.0;
constexpr double kPi = 3.14159265358979323846;
// The show's music runs at a bar every 1.6 s: the scene moves in step with it.
constexpr double kBar = 1.6;

struct MeshData {
    std::vector<aiVector3D> positions, normals, uvs;
    std::vector<unsigned> indices;

    void Quad(unsigned a, unsigned b, unsigned c, unsigned d) { indices.insert(indices.end(), {a, b, c, a, c, d}); }
    unsigned Vertex(aiVector3D p, aiVector3D n, float u, float v) {
        positions.push_back(p);
        normals.push_back(n.NormalizeSafe());
        uvs.emplace_back(u, v, 0.0f);
        return static_cast<unsigned>(positions.size() - 1);
    }
};

// An axis-aligned box centred on the origin, each face with its own four corners.
MeshData Box(float x, float y, float z, float tiles = 1.0f) {
    MeshData mesh;
    const aiVector3D half(x * 0.5f, y * 0.5f, z * 0.5f);
    const aiVector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            aiVector3D n = axes[axis] * sign;
            aiVector3D u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            if (sign < 0) std::swap(u, v);
            auto corner = [&](float a, float b) {
                aiVector3D p = n + u * a + v * b;
                return aiVector3D(p.x * half.x, p.y * half.y, p.z * half.z);
            };
            unsigned first = mesh.Vertex(corner(-1, -1), n, 0, 0);
            mesh.Vertex(corner(1, -1), n, tiles, 0);
            mesh.Vertex(corner(1, 1), n, tiles, tiles);
            mesh.Vertex(corner(-1, 1), n, 0, tiles);
            mesh.Quad(first, first + 1, first + 2, first + 3);
        }
    }
    return mesh;
}

// A flat square in the xz plane facing up, cut into cells × cells squares.
MeshData Plane(float size, int cells, float tiles) {
    MeshData mesh;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float u = float(i) / cells, v = float(j) / cells;
            mesh.Vertex({(u - 0.5f) * size, 0, (v - 0.5f) * size}, {0, 1, 0}, u * tiles, v * tiles);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            unsigned a = j * (cells + 1) + i;
            mesh.Quad(a, a + cells + 1, a + cells + 2, a + 1);
        }
    return mesh;
}

MeshData Sphere(float radius, int slices, int stacks) {
    MeshData mesh;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            double theta = kPi * j / stacks, phi = 2 * kPi * i / slices;
            aiVector3D n(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(std::sin(theta) * std::sin(phi)));
            mesh.Vertex(n * radius, n, float(i) / slices, float(j) / stacks);
        }
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            unsigned a = j * (slices + 1) + i;
            mesh.Quad(a, a + 1, a + slices + 2, a + slices + 1);
        }
    return mesh;
}

// An upright tube from y = 0 to y = height, with rings to bend at.
MeshData Tube(float radius, float height, int slices, int rings) {
    MeshData mesh;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= slices; ++i) {
            double phi = 2 * kPi * i / slices;
            float taper = 1.0f - 0.6f * float(j) / rings;
            aiVector3D n(float(std::cos(phi)), 0, float(std::sin(phi)));
            mesh.Vertex({n.x * radius * taper, height * j / rings, n.z * radius * taper}, n, float(i) / slices,
                        float(j) / rings);
        }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < slices; ++i) {
            unsigned a = j * (slices + 1) + i;
            mesh.Quad(a, a + slices + 1, a + slices + 2, a + 1);
        }
    return mesh;
}

template <class T>
T* CopyArray(const std::vector<T>& values) {
    T* array = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i) array[i] = values[i];
    return array;
}

class SceneBuilder {
public:
    SceneBuilder() {
        m_scene.mRootNode = new aiNode("Hall");
        m_scene.mFlags = 0;
    }
    ~SceneBuilder() = default;

    aiScene& Scene() { return m_scene; }

    unsigned Material(const std::string& name, aiColor3D diffuse, const std::string& texture = "",
                      aiColor3D specular = {0, 0, 0}, float shininess = 0.0f) {
        auto* material = new aiMaterial();
        aiString text(name);
        material->AddProperty(&text, AI_MATKEY_NAME);
        material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
        if (!texture.empty()) {
            aiString file(texture);
            material->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
        }
        m_materials.push_back(material);
        return static_cast<unsigned>(m_materials.size() - 1);
    }

    aiNode* Node(const std::string& name, aiNode* parent, aiVector3D position = {}) {
        auto* node = new aiNode(name);
        node->mTransformation = aiMatrix4x4::Translation(position, node->mTransformation);
        node->mParent = parent;
        m_children[parent].push_back(node);
        return node;
    }

    aiMesh* Mesh(aiNode* node, const MeshData& data, unsigned material) {
        auto* mesh = new aiMesh();
        mesh->mName = node->mName;
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = static_cast<unsigned>(data.positions.size());
        mesh->mVertices = CopyArray(data.positions);
        mesh->mNormals = CopyArray(data.normals);
        mesh->mTextureCoords[0] = CopyArray(data.uvs);
        mesh->mNumUVComponents[0] = 2;
        mesh->mNumFaces = static_cast<unsigned>(data.indices.size() / 3);
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices = new unsigned[3]{data.indices[f * 3], data.indices[f * 3 + 1], data.indices[f * 3 + 2]};
        }
        mesh->mMaterialIndex = material;
        m_meshes.push_back(mesh);
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{static_cast<unsigned>(m_meshes.size() - 1)};
        return mesh;
    }

    void PointLight(aiNode* node, aiColor3D colour, const std::string& halo) {
        auto* light = new aiLight();
        light->mName = node->mName;
        light->mType = aiLightSource_POINT;
        light->mColorDiffuse = colour;
        light->mColorSpecular = colour;
        light->mAttenuationConstant = 1.0f;
        m_lights.push_back(light);
        if (!halo.empty()) {
            node->mMetaData = aiMetadata::Alloc(2);
            node->mMetaData->Set(0, "MapFile", aiString(halo));
            node->mMetaData->Set(1, "HaloStrength", aiString("90"));
        }
    }

    void SpotLight(aiNode* node, aiColor3D colour, aiVector3D direction, float inner, float outer) {
        auto* light = new aiLight();
        light->mName = node->mName;
        light->mType = aiLightSource_SPOT;
        light->mColorDiffuse = colour;
        light->mColorSpecular = colour;
        light->mDirection = direction;
        light->mAngleInnerCone = inner;
        light->mAngleOuterCone = outer;
        light->mAttenuationConstant = 1.0f;
        m_lights.push_back(light);
    }

    void Camera(aiNode* node, float horizontalFov) {
        auto* camera = new aiCamera();
        camera->mName = node->mName;
        camera->mPosition = aiVector3D(0, 0, 0);
        camera->mLookAt = aiVector3D(0, 0, 1);
        camera->mUp = aiVector3D(0, 1, 0);
        camera->mHorizontalFOV = horizontalFov;
        camera->mAspect = 4.0f / 3.0f;
        camera->mClipPlaneNear = 1.0f;
        camera->mClipPlaneFar = 1000.0f;
        m_cameras.push_back(camera);
    }

    // A channel keyed every frame from the node's place and turn at a time in seconds.
    template <class Place>
    void Animate(aiNode* node, Place place) {
        auto* channel = new aiNodeAnim();
        channel->mNodeName = node->mName;
        const unsigned frames = static_cast<unsigned>(kSeconds * kFramesPerSecond) + 1;
        channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = frames;
        channel->mPositionKeys = new aiVectorKey[frames];
        channel->mRotationKeys = new aiQuatKey[frames];
        channel->mScalingKeys = new aiVectorKey[frames];
        for (unsigned frame = 0; frame < frames; ++frame) {
            double time = frame / kFramesPerSecond;
            aiVector3D position;
            aiQuaternion rotation;
            place(time, position, rotation);
            channel->mPositionKeys[frame] = aiVectorKey(frame, position);
            channel->mRotationKeys[frame] = aiQuatKey(frame, rotation);
            channel->mScalingKeys[frame] = aiVectorKey(frame, aiVector3D(1, 1, 1));
        }
        m_channels.push_back(channel);
    }

    // Hands every collected piece to the scene, which owns them from then on.
    void Finish() {
        Attach(m_scene.mRootNode);
        m_scene.mNumMaterials = static_cast<unsigned>(m_materials.size());
        m_scene.mMaterials = CopyArray(m_materials);
        m_scene.mNumMeshes = static_cast<unsigned>(m_meshes.size());
        m_scene.mMeshes = CopyArray(m_meshes);
        m_scene.mNumLights = static_cast<unsigned>(m_lights.size());
        m_scene.mLights = CopyArray(m_lights);
        m_scene.mNumCameras = static_cast<unsigned>(m_cameras.size());
        m_scene.mCameras = CopyArray(m_cameras);
        auto* animation = new aiAnimation();
        animation->mName = aiString("Flight");
        animation->mTicksPerSecond = kFramesPerSecond;
        animation->mDuration = kSeconds * kFramesPerSecond;
        animation->mNumChannels = static_cast<unsigned>(m_channels.size());
        animation->mChannels = CopyArray(m_channels);
        m_scene.mNumAnimations = 1;
        m_scene.mAnimations = new aiAnimation*[1]{animation};
    }

private:
    void Attach(aiNode* node) {
        std::vector<aiNode*>& children = m_children[node];
        if (children.empty()) return;
        node->mNumChildren = static_cast<unsigned>(children.size());
        node->mChildren = CopyArray(children);
        for (aiNode* child : children) Attach(child);
    }

    aiScene m_scene;
    std::vector<aiMaterial*> m_materials;
    std::vector<aiMesh*> m_meshes;
    std::vector<aiLight*> m_lights;
    std::vector<aiCamera*> m_cameras;
    std::vector<aiNodeAnim*> m_channels;
    std::map<aiNode*, std::vector<aiNode*>> m_children;
};

// The turn that points a camera's +z at `forward` with +y as near `up` as it goes.
aiQuaternion LookAlong(aiVector3D forward, aiVector3D up = {0, 1, 0}) {
    forward.Normalize();
    aiVector3D right = (up ^ forward).NormalizeSafe();
    aiVector3D trueUp = forward ^ right;
    aiMatrix3x3 turn(right.x, trueUp.x, forward.x, right.y, trueUp.y, forward.y, right.z, trueUp.z, forward.z);
    return aiQuaternion(turn);
}

// Smooth 0 → 1 over [a, b].
double Ease(double t, double a, double b) {
    double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

void BuildHall(SceneBuilder& builder) {
    aiNode* root = builder.Scene().mRootNode;
    unsigned checker = builder.Material("Checker", {0.9f, 0.9f, 0.9f}, "tiles.png");
    unsigned stone = builder.Material("Stone", {0.75f, 0.7f, 0.65f}, "stone.png", {0.3f, 0.3f, 0.3f}, 20);
    unsigned chrome = builder.Material("Chrome", {0.85f, 0.85f, 0.9f}, "sky.png", {1, 1, 1}, 60);
    unsigned flesh = builder.Material("Tentacle", {0.9f, 0.45f, 0.6f}, "", {0.6f, 0.6f, 0.6f}, 30);
    unsigned crate = builder.Material("Crate", {0.9f, 0.8f, 0.5f}, "crate.png");
    unsigned water = builder.Material("Water", {0.5f, 0.7f, 1.0f}, "waves.png");

    builder.Mesh(builder.Node("Floor", root), Plane(60, 12, 6), checker);
    int pillar = 1;
    for (float x : {-11.0f, 11.0f})
        for (float z : {-11.0f, 11.0f}) {
            char name[24];
            std::snprintf(name, sizeof(name), "Pillar%02d", pillar++);
            builder.Mesh(builder.Node(name, root, {x, 5, z}), Box(2.5f, 10, 2.5f, 2), stone);
        }
    builder.Mesh(builder.Node("Ball.Mirror", root, {0, 4, 0}), Sphere(2.5f, 32, 16), chrome);
    builder.Mesh(builder.Node("Water.UserModif", root, {-7, 0.05f, 7}), Plane(7, 1, 1), water);

    aiNode* box = builder.Node("Crate01", root, {7, 1.5f, 7});
    builder.Mesh(box, Box(3, 3, 3), crate);
    builder.Animate(box, [](double t, aiVector3D& p, aiQuaternion& q) {
        p = {7, 1.5f + 0.5f * float(std::fabs(std::sin(kPi * t / kBar))), 7};
        q = aiQuaternion(aiVector3D(0, 1, 0), float(t * 0.8));
    });

    // The tentacle: a tube bent by a chain of three bones, each swaying a beat behind the one below.
    aiNode* tentacle = builder.Node("Tentacle", root, {-7, 0, -7});
    MeshData tube = Tube(1.2f, 9, 16, 18);
    aiMesh* mesh = builder.Mesh(tentacle, tube, flesh);
    const float boneHeights[3] = {0, 3, 6};
    aiNode* parent = tentacle;
    mesh->mNumBones = 3;
    mesh->mBones = new aiBone*[3];
    for (int b = 0; b < 3; ++b) {
        char name[24];
        std::snprintf(name, sizeof(name), "Bone%02d", b + 1);
        float below = b == 0 ? 0 : boneHeights[b - 1];
        aiNode* node = builder.Node(name, parent, {0, boneHeights[b] - below, 0});
        auto* bone = new aiBone();
        bone->mName = aiString(name);
        bone->mOffsetMatrix = aiMatrix4x4::Translation(aiVector3D(0, -boneHeights[b], 0), bone->mOffsetMatrix);
        // Each vertex leans on the bones around its height.
        std::vector<aiVertexWeight> weights;
        for (unsigned v = 0; v < tube.positions.size(); ++v) {
            float y = tube.positions[v].y;
            float weight;
            if (b == 2) weight = std::clamp((y - 4.5f) / 3.0f, 0.0f, 1.0f);
            else if (b == 0) weight = std::clamp(1.0f - (y - 1.5f) / 3.0f, 0.0f, 1.0f);
            else weight = 1.0f - std::clamp(1.0f - (y - 1.5f) / 3.0f, 0.0f, 1.0f) - std::clamp((y - 4.5f) / 3.0f, 0.0f, 1.0f);
            if (weight > 0.0f) weights.emplace_back(v, weight);
        }
        bone->mNumWeights = static_cast<unsigned>(weights.size());
        bone->mWeights = CopyArray(weights);
        mesh->mBones[b] = bone;
        const float lift = boneHeights[b] - below;
        builder.Animate(node, [b, lift](double t, aiVector3D& p, aiQuaternion& q) {
            p = {0, lift, 0};
            double sway = std::sin(2 * kPi * t / (2 * kBar) - b * 0.9) * (0.25 + 0.15 * b);
            q = aiQuaternion(aiVector3D(0, 0, 1), float(sway)) * aiQuaternion(aiVector3D(1, 0, 0), float(sway * 0.5));
        });
        parent = node;
    }

    // Two lamps with halos circling the ball, a bar per half turn, and a spot light over it; "Dyna" in
    // their names makes them light the scene as it is drawn.
    const aiColor3D lampColours[2] = {{1.0f, 0.6f, 0.25f}, {0.35f, 0.6f, 1.0f}};
    const char* lampHalos[2] = {"halo.png", "halo.png"};
    for (int lamp = 0; lamp < 2; ++lamp) {
        char name[24];
        std::snprintf(name, sizeof(name), "DynaHalo%02d", lamp + 1);
        aiNode* node = builder.Node(name, root);
        builder.PointLight(node, lampColours[lamp], lampHalos[lamp]);
        builder.Animate(node, [lamp](double t, aiVector3D& p, aiQuaternion& q) {
            double angle = kPi * t / (2 * kBar) + lamp * kPi;
            p = {float(8 * std::cos(angle)), float(5 + 1.5 * std::sin(2 * angle)), float(8 * std::sin(angle))};
            q = aiQuaternion();
        });
    }
    aiNode* spot = builder.Node("DynaSpot01", root, {0, 16, 0});
    builder.SpotLight(spot, {1, 1, 0.9f}, {0, -1, 0}, 0.35f, 0.6f);

    // The flight: a wide circle closing in and coming down, always looking at the ball; a second
    // camera watches the tentacle from close by.
    aiNode* flight = builder.Node("Camera01", root);
    builder.Camera(flight, 1.1f);
    builder.Animate(flight, [](double t, aiVector3D& p, aiQuaternion& q) {
        double close = Ease(t, 0, 24);
        double radius = 30 - 11 * close, height = 14 - 8 * close + 2 * std::sin(t * 0.4);
        double angle = 0.6 + t * 0.18;
        p = {float(radius * std::cos(angle)), float(height), float(radius * std::sin(angle))};
        aiVector3D target(0, 3.5f, 0);
        q = LookAlong(target - p);
    });
    aiNode* close = builder.Node("Camera02", root);
    builder.Camera(close, 1.0f);
    builder.Animate(close, [](double t, aiVector3D& p, aiQuaternion& q) {
        p = {float(-7 + 9 * std::cos(0.3 * t)), 6, float(-7 + 9 * std::sin(0.3 * t))};
        q = LookAlong(aiVector3D(-7, 4.5f, -7) - p);
    });
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kyrel_demo_scenes OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    SceneBuilder builder;
    BuildHall(builder);
    builder.Finish();

    ConvertOptions options;
    options.warning = [](const std::string& text) { std::fprintf(stderr, "hall: %s\n", text.c_str()); };
    CSceneConverter converter(builder.Scene(), options);
    CMdl4ChunkWriter writer;
    converter.Write(writer);
    if (!WriteFile(folder + "/hall.kyrelmdl4", writer.Bytes())) {
        std::fprintf(stderr, "kyrel_demo_scenes: cannot write %s/hall.kyrelmdl4\n", folder.c_str());
        return 1;
    }
    return 0;
}
