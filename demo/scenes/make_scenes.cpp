// Builds the bundled show's 3D scenes in code, as a modelling tool would hand them over, and writes
// them through the model converter: the hall (a mirror ball, a skinned tentacle swaying to the beat,
// orbiting lamps with halos, a turning crate, a water quad, a camera flight), the studio where the
// scene modifiers play, and the tunnel with the shards that fly through it.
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

// A flat square facing up as four corners whose first three give the water's edges: the first
// corner, the one along z, then the one along x, so the edges' cross product points up.
MeshData Pool(float size) {
    MeshData mesh;
    const float h = size * 0.5f;
    mesh.Vertex({-h, 0, -h}, {0, 1, 0}, 0, 0);
    mesh.Vertex({-h, 0, h}, {0, 1, 0}, 0, 1);
    mesh.Vertex({h, 0, -h}, {0, 1, 0}, 1, 0);
    mesh.Vertex({h, 0, h}, {0, 1, 0}, 1, 1);
    mesh.Quad(0, 1, 3, 2);
    return mesh;
}

// An upright star-shaped column from y = 0 to y = height, twisting as it rises, closed at both ends:
// one shared vertex per corner, so its edges join faces (shadow volumes and contours need that).
MeshData TwistedStar(int points, float outer, float inner, float height, int rings, float twist) {
    MeshData mesh;
    const int corners = points * 2;
    for (int j = 0; j <= rings; ++j) {
        const float y = height * j / rings;
        const double turn = twist * j / rings;
        for (int i = 0; i < corners; ++i) {
            const double phi = 2 * kPi * i / corners + turn;
            const float radius = i % 2 == 0 ? outer : inner;
            aiVector3D n(float(std::cos(phi)), 0, float(std::sin(phi)));
            mesh.Vertex({n.x * radius, y, n.z * radius}, n, float(i) / corners, float(j) / rings);
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < corners; ++i) {
            unsigned a = j * corners + i, b = j * corners + (i + 1) % corners;
            mesh.Quad(a, a + corners, b + corners, b);
        }
    const unsigned bottom = mesh.Vertex({0, 0, 0}, {0, -1, 0}, 0.5f, 0.5f);
    const unsigned top = mesh.Vertex({0, height, 0}, {0, 1, 0}, 0.5f, 0.5f);
    const unsigned last = rings * corners;
    for (int i = 0; i < corners; ++i) {
        unsigned next = (i + 1) % corners;
        mesh.indices.insert(mesh.indices.end(), {bottom, unsigned(i), next});
        mesh.indices.insert(mesh.indices.end(), {top, last + next, last + i});
    }
    return mesh;
}

// A tube from z = 0 to z = -length, seen from inside: its faces and normals point inwards. The converter
// turns the modelling tool's right-handed z round, so in the player the tube runs along +z, where the
// tunnel layer's camera looks.
MeshData Tunnel(float radius, float length, int slices, int rings, float tiles) {
    MeshData mesh;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= slices; ++i) {
            double phi = 2 * kPi * i / slices;
            aiVector3D n(float(std::cos(phi)), float(std::sin(phi)), 0);
            mesh.Vertex({n.x * radius, n.y * radius, -length * j / rings}, -n, float(i) / slices * 2,
                        float(j) / rings * tiles);
        }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < slices; ++i) {
            unsigned a = j * (slices + 1) + i;
            mesh.Quad(a, a + slices + 1, a + slices + 2, a + 1);
            mesh.Quad(a, a + 1, a + slices + 2, a + slices + 1);
        }
    return mesh;
}

template <class T>
T* CopyArray(const std::vector<T>& values) {
    // The scene frees only the arrays it counts: an empty one is no array.
    if (values.empty()) return nullptr;
    T* array = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i) array[i] = values[i];
    return array;
}

class SceneBuilder {
public:
    // `seconds` is the length of the scene's animation, which the player repeats.
    SceneBuilder(const std::string& rootName, double seconds) : m_seconds(seconds) {
        m_scene.mRootNode = new aiNode(rootName);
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
        const unsigned frames = static_cast<unsigned>(m_seconds * kFramesPerSecond) + 1;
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
        animation->mDuration = m_seconds * kFramesPerSecond;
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
    double m_seconds;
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

// The studio where the scene modifiers play: a twisted totem in the middle casting its shadow, a
// chrome ball, a beacon that sends out rays, a raised pool, a screen showing pictures, a bouncing
// crate, a lamp circling overhead, a lamp with a halo and a fill light; one camera swings round the
// front, the other looks down.
void BuildStudio(SceneBuilder& builder) {
    // Ten times the hall's size: the rain, the fireworks and the ripples are made for big scenes.
    constexpr float k = 10.0f;
    aiNode* root = builder.Scene().mRootNode;
    unsigned tiles = builder.Material("Tiles", {0.85f, 0.85f, 0.9f}, "tiles.png");
    unsigned stone = builder.Material("Stone", {0.8f, 0.75f, 0.7f}, "stone.png", {0.4f, 0.4f, 0.4f}, 20);
    unsigned chrome = builder.Material("Chrome", {0.85f, 0.85f, 0.9f}, "sky.png", {1, 1, 1}, 60);
    unsigned beacon = builder.Material("Beacon", {1.0f, 0.85f, 0.4f}, "", {1, 1, 1}, 40);
    unsigned water = builder.Material("Water", {0.5f, 0.7f, 1.0f}, "waves.png");
    unsigned screen = builder.Material("Screen", {1, 1, 1}, "zoom1.png");
    unsigned crate = builder.Material("Crate", {0.9f, 0.8f, 0.5f}, "crate.png");
    unsigned glass = builder.Material("Glass", {0.6f, 0.8f, 1.0f});

    builder.Mesh(builder.Node("Floor", root), Plane(56 * k, 14, 7), tiles);
    builder.Mesh(builder.Node("Totem.UserModif", root), TwistedStar(5, 2.6f * k, 1.2f * k, 9 * k, 12, 1.6f), stone);
    builder.Mesh(builder.Node("Ball", root, aiVector3D(-7, 2.2f, 4) * k), Sphere(2.2f * k, 32, 16), chrome);
    builder.Mesh(builder.Node("Beacon.UserRead", root, aiVector3D(7, 6, -4) * k), Sphere(1.4f * k, 16, 8), beacon);
    builder.Mesh(builder.Node("Pool.UserModif", root, aiVector3D(3, 1.5f, 8) * k), Pool(8 * k), water);
    builder.Mesh(builder.Node("Screen", root, aiVector3D(0, 6, -11) * k), Box(12 * k, 7.5f * k, 0.4f * k), screen);
    // The volume the rain falls in; the script hides the box itself.
    builder.Mesh(builder.Node("RainVolume", root, aiVector3D(0, 9, 0) * k), Box(34 * k, 18 * k, 34 * k), glass);

    aiNode* box = builder.Node("Crate01", root, aiVector3D(-6.5f, 1.5f, -5.5f) * k);
    builder.Mesh(box, Box(3 * k, 3 * k, 3 * k), crate);
    builder.Animate(box, [](double t, aiVector3D& p, aiQuaternion& q) {
        p = aiVector3D(-6.5f, 1.5f + 1.2f * float(std::fabs(std::sin(kPi * t / kBar))), -5.5f) * k;
        q = aiQuaternion(aiVector3D(0, 1, 0), float(t * 0.6));
    });

    // The lamp goes round the totem once every four bars, high enough to throw its shadow on the floor.
    aiNode* lamp = builder.Node("DynaLamp01", root);
    builder.PointLight(lamp, {1.0f, 0.9f, 0.7f}, "");
    builder.Animate(lamp, [](double t, aiVector3D& p, aiQuaternion& q) {
        double angle = 2 * kPi * t / (4 * kBar);
        p = aiVector3D(float(7 * std::cos(angle)), 15, float(7 * std::sin(angle))) * k;
        q = aiQuaternion();
    });
    aiNode* halo = builder.Node("DynaHalo01", root, aiVector3D(-9, 9, 7) * k);
    builder.PointLight(halo, {0.4f, 0.6f, 1.0f}, "halo.png");

    // A soft light from where the cameras stand.
    builder.PointLight(builder.Node("DynaFill01", root, aiVector3D(0, 20, 24) * k), {0.5f, 0.5f, 0.55f}, "");

    // The first camera swings round the front of the totem; the second looks down from above.
    aiNode* orbit = builder.Node("Camera01", root);
    builder.Camera(orbit, 1.1f);
    builder.Animate(orbit, [](double t, aiVector3D& p, aiQuaternion& q) {
        // Swinging to and fro in front of the screen, a swing every sixteen bars.
        double angle = kPi / 2 + 1.1 * std::sin(2 * kPi * t / (16 * kBar));
        p = aiVector3D(float(26 * std::cos(angle)), float(11 + 2 * std::sin(t * 0.5)), float(26 * std::sin(angle))) * k;
        q = LookAlong(aiVector3D(0, 3.5f * k, 0) - p);
    });
    aiNode* crane = builder.Node("Camera02", root);
    builder.Camera(crane, 1.2f);
    builder.Animate(crane, [](double t, aiVector3D& p, aiQuaternion& q) {
        double angle = -0.8 - 2 * kPi * t / (24 * kBar);
        p = aiVector3D(float(10 * std::cos(angle)), 28, float(10 * std::sin(angle))) * k;
        q = LookAlong(-p);
    });
}

// The tunnel for the flight and three shards (a crate, a star and a ball) for the fields of flying
// objects; the layers that use them place their own camera.
void BuildTunnel(SceneBuilder& builder) {
    aiNode* root = builder.Scene().mRootNode;
    unsigned rings = builder.Material("Rings", {1, 1, 1}, "rings.png");
    unsigned crate = builder.Material("Crate", {0.9f, 0.8f, 0.5f}, "crate.png");
    unsigned stone = builder.Material("Stone", {0.8f, 0.75f, 0.7f}, "stone.png");
    unsigned chrome = builder.Material("Chrome", {0.85f, 0.85f, 0.9f}, "sky.png");
    builder.Mesh(builder.Node("Cylinder01.UserModif", root), Tunnel(4, 60, 24, 40, 12), rings);
    // Lamps along the tunnel's axis light its walls and the shards.
    builder.PointLight(builder.Node("DynaLamp01", root, {0, 0, 0}), {1, 1, 1}, "");
    builder.PointLight(builder.Node("DynaLamp02", root, {0, 0, -30}), {1, 0.9f, 0.8f}, "");
    // The fields shrink the shards to a tenth of their speed or less: they are made big.
    builder.Mesh(builder.Node("Shard01", root), Box(12, 12, 12), crate);
    builder.Mesh(builder.Node("Shard02", root), TwistedStar(5, 9, 4, 6, 1, 0), stone);
    builder.Mesh(builder.Node("Shard03", root), Sphere(7.5f, 16, 8), chrome);
    // The box field shrinks them to a hundredth of their speed, and its speeds must stay slow.
    builder.Mesh(builder.Node("Giant01", root), Box(1200, 1200, 1200), crate);
    builder.Mesh(builder.Node("Giant02", root), TwistedStar(5, 900, 400, 600, 1, 0), stone);
    builder.Mesh(builder.Node("Giant03", root), Sphere(750, 16, 8), chrome);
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
    struct SceneFile {
        const char* name;
        const char* root;
        double seconds;
        void (*build)(SceneBuilder&);
    };
    const SceneFile files[] = {
        {"hall", "Hall", 48.0, BuildHall}, {"studio", "Studio", 64.0, BuildStudio}, {"tunnel", "Tunnel", 10.0, BuildTunnel}};
    for (const SceneFile& file : files) {
        SceneBuilder builder(file.root, file.seconds);
        file.build(builder);
        builder.Finish();
        ConvertOptions options;
        options.warning = [&file](const std::string& text) { std::fprintf(stderr, "%s: %s\n", file.name, text.c_str()); };
        CSceneConverter converter(builder.Scene(), options);
        CMdl4ChunkWriter writer;
        converter.Write(writer);
        const std::string path = folder + "/" + file.name + ".kyrelmdl4";
        if (!WriteFile(path, writer.Bytes())) {
            std::fprintf(stderr, "kyrel_demo_scenes: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
