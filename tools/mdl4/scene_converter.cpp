// Turns a scene read by assimp into the chunks of an MDL4 file.
//
// The player's frame is left-handed with row vectors: everything read from assimp's right-handed
// scene is mirrored across z on the way in (Mirrored), which keeps each picture as it was. A static object is written as the player draws it: its vertices in scene orientation
// about its pivot, placed by its position alone. Objects in a top-level branch that moves carry key
// tracks of their transform relative to their parent, sampled at every frame, since the player
// combines such branches through the hierarchy.
#include "scene_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <assimp/material.h>

#include "base/error.h"
#include "framing_view.h"

namespace {

// A material without a colour of its own shows a neutral light grey.
const aiColor3D kDefaultDiffuse(0.8f, 0.8f, 0.8f);

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The tolerance is 1e-6 up to a magnitude of 1 and grows with `a` beyond it: around 1000, values
// within 0.001 count as equal. A NaN is near nothing, not even itself.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); }
bool Near(const aiVector3D& a, const aiVector3D& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
// This compares components, not turns: q and -q are the same rotation but are not near each other.
// The track writers therefore bring the signs of neighbouring keys into line before they ask
// whether a rotation holds still.
bool Near(const aiQuaternion& a, const aiQuaternion& b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}

// Mirror across z: S v for a vector, S M S for a transform.
aiVector3D Mirrored(const aiVector3D& v) { return aiVector3D(v.x, v.y, -v.z); }
// The third row and the third column change sign; c3 lies in both, so its two changes cancel and
// it is left alone. Since mirroring twice gives the identity, Mirrored(A) * Mirrored(B) equals
// Mirrored(A * B), and Global can mirror each node's matrix by itself and multiply the results.
aiMatrix4x4 Mirrored(aiMatrix4x4 m) {
    m.a3 = -m.a3;
    m.b3 = -m.b3;
    m.d3 = -m.d3;
    m.c1 = -m.c1;
    m.c2 = -m.c2;
    m.c4 = -m.c4;
    return m;
}

// A key chunk of `count` keys on frames 0, 1, 2 ...; writeValues(frame) writes each key's values.
template <typename WriteValues>
void WriteKeyChunk(CMdl4ChunkWriter& writer, uint32_t id, size_t count, WriteValues writeValues) {
    // The count goes out before the keys, so a caller has to settle it beforehand. A count of 1
    // writes frame 0 alone, which is how the callers store a value that holds still.
    writer.BeginChunk(id);
    writer.WriteU32(static_cast<uint32_t>(count));
    for (size_t frame = 0; frame < count; ++frame) {
        writer.WriteU32(static_cast<uint32_t>(frame));
        writeValues(frame);
    }
    writer.EndChunk();
}

void WriteVector(CMdl4ChunkWriter& writer, const aiVector3D& v) {
    writer.WriteFloat(v.x);
    writer.WriteFloat(v.y);
    writer.WriteFloat(v.z);
}

// The player multiplies row vectors: its matrix is assimp's transposed.
void WriteRowMatrix(CMdl4ChunkWriter& writer, const aiMatrix4x4& m) {
    // assimp keeps the translation in the last column (a4, b4, c4); after the transpose it lies in
    // rows[12], rows[13] and rows[14].
    aiMatrix4x4 t = m;
    t.Transpose();
    float rows[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) rows[row * 4 + column] = t[row][column];
    writer.WriteMatrix(rows);
}

// A material colour, or `fallback` when the material has none: assimp's own getter writes zeros over the
// colour it is given when the key is missing.
aiColor3D MaterialColour(const aiMaterial& material, const char* key, unsigned type, unsigned index,
                         const aiColor3D& fallback) {
    aiColor3D colour;
    return material.Get(key, type, index, colour) == AI_SUCCESS ? colour : fallback;
}

uint8_t ColourByte(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

uint32_t PackColour(float r, float g, float b) {
    return (uint32_t(ColourByte(r)) << 16) | (uint32_t(ColourByte(g)) << 8) | ColourByte(b);
}

// Finds the first key later than `time`, or `count` when there is none; the keys must be in time
// order. A key exactly at `time` is passed over, so the key before the result is at or before
// `time` and the key at the result is after it. Their times therefore differ, and the samplers can
// divide by the difference.
template <typename Key>
size_t KeyAfter(const Key* keys, unsigned count, double time) {
    size_t index = 0;
    while (index < count && keys[index].mTime <= time) ++index;
    return index;
}

// Blends linearly between the two keys around `time` and holds the end values outside them. With
// keys at ticks 10 and 20, tick 15 gives the value halfway, tick 5 the first value and tick 25 the
// last. Without keys the fallback is returned.
aiVector3D SampleVector(const aiVectorKey* keys, unsigned count, double time, const aiVector3D& fallback) {
    if (count == 0) return fallback;
    size_t after = KeyAfter(keys, count, time);
    if (after == 0) return keys[0].mValue;
    if (after == count) return keys[count - 1].mValue;
    const aiVectorKey& a = keys[after - 1];
    const aiVectorKey& b = keys[after];
    float s = static_cast<float>((time - a.mTime) / (b.mTime - a.mTime));
    return a.mValue + (b.mValue - a.mValue) * s;
}

// Follows the same steps as SampleVector, but blends along the arc between the two rotations. The
// result is normalised because a quaternion slightly off unit length would add a size to the
// matrix NodeLocal builds from it.
aiQuaternion SampleRotation(const aiQuatKey* keys, unsigned count, double time, const aiQuaternion& fallback) {
    if (count == 0) return fallback;
    size_t after = KeyAfter(keys, count, time);
    if (after == 0) return keys[0].mValue;
    if (after == count) return keys[count - 1].mValue;
    const aiQuatKey& a = keys[after - 1];
    const aiQuatKey& b = keys[after];
    aiQuaternion result;
    aiQuaternion::Interpolate(result, a.mValue, b.mValue, static_cast<float>((time - a.mTime) / (b.mTime - a.mTime)));
    return result.Normalize();
}

// Roll about the view axis as the player turns its camera: the angle from the up vector a camera
// with no roll would have to the wanted up vector.
float CameraRoll(const aiVector3D& direction, const aiVector3D& up) {
    float length = direction.Length();
    if (length <= 0.0f) return 0.0f;
    // These are the angles of an unrolled camera looking along `direction`. For (0, 0, 1) both are
    // 0, right is (1, 0, 0) and upright is (0, 1, 0); a wanted up of (1, 0, 0) then has along 0
    // and across 1, a roll of a quarter turn.
    float yaw = -std::atan2(direction.x, direction.z);
    float pitch = std::asin(std::clamp(direction.y / length, -1.0f, 1.0f));
    float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    aiVector3D right(cy, 0.0f, sy);
    aiVector3D upright(sp * sy, cp, -sp * cy);
    float along = up * upright, across = up * right;
    // An up vector that is zero, or that lies along the view, has no part across the picture to
    // measure. No roll is returned then, instead of an angle made of rounding noise.
    if (std::fabs(along) + std::fabs(across) < 1e-6f) return 0.0f;
    return std::atan2(across, along);
}

// The entry's type tag decides how its untyped data pointer is read, so each cast must match its
// case. Floating values keep six significant digits under %g, and a type without a case gives an
// empty string.
std::string MetadataValue(const aiMetadataEntry& entry) {
    char text[128];
    switch (entry.mType) {
        case AI_BOOL: return *static_cast<bool*>(entry.mData) ? "1" : "0";
        case AI_INT32: return std::to_string(*static_cast<int32_t*>(entry.mData));
        case AI_UINT64: return std::to_string(*static_cast<uint64_t*>(entry.mData));
        case AI_FLOAT: std::snprintf(text, sizeof(text), "%g", *static_cast<float*>(entry.mData)); return text;
        case AI_DOUBLE: std::snprintf(text, sizeof(text), "%g", *static_cast<double*>(entry.mData)); return text;
        case AI_AISTRING: return static_cast<aiString*>(entry.mData)->C_Str();
        case AI_AIVECTOR3D: {
            const aiVector3D& v = *static_cast<aiVector3D*>(entry.mData);
            std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
            return text;
        }
        default: return {};
    }
}

// Lines end in "\r\n" in user properties; a text block typed in the modelling tool keeps its lines.
std::string CrLfLines(const std::string& text) {
    std::string out;
    for (size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        // Carriage returns are dropped and each line feed writes the full pair, so "a\nb" and
        // "a\r\nb" come out the same. Line ends at the very end are trimmed afterwards, because
        // WriteUserProperties puts its own separator between entries.
        if (c == '\r') continue;
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        out += c;
    }
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

}  // namespace

// Settles what the later steps lean on: the transform of the whole scene and the length and timing
// of the animation. Pointers into the scene are kept, m_animation among them, so the scene must
// outlive the converter.
CSceneConverter::CSceneConverter(const aiScene& scene, ConvertOptions options)
    : m_scene(scene), m_options(std::move(options)) {
    aiMatrix4x4 upright, sizing;
    // A quarter turn backwards about x takes (0, 0, 1) to (0, 1, 0), so the input's z axis becomes
    // the upward y. The turn and the size are mirrored together, which lets the result stand in
    // front of node matrices that are mirrored too.
    if (m_options.upIsZ) aiMatrix4x4::RotationX(-static_cast<float>(AI_MATH_HALF_PI), upright);
    aiMatrix4x4::Scaling(aiVector3D(m_options.scale), sizing);
    m_sceneTransform = Mirrored(sizing * upright);
    if (scene.mNumAnimations > 0) {
        m_animation = scene.mAnimations[0];
        if (scene.mNumAnimations > 1)
            Warn("the input has " + std::to_string(scene.mNumAnimations) + " animations; only the first, \"" +
                 std::string(m_animation->mName.C_Str()) + "\", is converted");
        double ticksPerSecond = m_animation->mTicksPerSecond > 0.0 ? m_animation->mTicksPerSecond : 25.0;
        // NodeLocal multiplies a frame number by this to get the time at which it samples the
        // keys. An animation that gives no tick rate is taken to run at 25 ticks a second.
        m_ticksPerFrame = ticksPerSecond / kFramesPerSecond;
        double frames = std::round(m_animation->mDuration / m_ticksPerFrame);
        // The limit is tested while the count is still a double, before it is narrowed to 32 bits.
        // It also bounds the memory of the tracks, which hold a sample for each frame.
        if (frames > 1e6) ThrowError("animation of %.0f frames is too long", frames);
        // A static scene still has one frame, so that the player's looping never divides by zero.
        m_frameCount = static_cast<uint32_t>(std::max(1.0, frames));
    }
    m_summary.frameCount = m_frameCount;
}

// Cuts a mesh into parts of limited size in one pass over its triangles, opening a new part when
// the next triangle does not fit. With a limit of 4, triangles (0,1,2), (0,2,3), (2,3,4) give a
// first part with vertices 0 to 3 and a second with 2, 3, 4 numbered 0, 1, 2. Vertices shared
// across the cut are written in both, and vertices no triangle uses are dropped.
std::vector<CSceneConverter::MeshPart> CSceneConverter::SplitMesh(const aiMesh& mesh, uint32_t maxVertices) {
    std::vector<MeshPart> parts;
    std::vector<uint32_t> localIndex(mesh.mNumVertices, 0);
    // `owner` names the latest part that took a vertex, and `localIndex` holds its number there.
    // The largest size_t is no part's index, so at the start no vertex counts as taken.
    std::vector<size_t> owner(mesh.mNumVertices, std::numeric_limits<size_t>::max());
    for (unsigned faceIndex = 0; faceIndex < mesh.mNumFaces; ++faceIndex) {
        const aiFace& face = mesh.mFaces[faceIndex];
        if (face.mNumIndices != 3) continue;  // points and lines left after triangulation
        bool valid = true;
        for (int corner = 0; corner < 3; ++corner) valid = valid && face.mIndices[corner] < mesh.mNumVertices;
        if (!valid) continue;
        if (parts.empty()) parts.emplace_back();
        size_t current = parts.size() - 1;
        uint32_t fresh = 0;
        for (int corner = 0; corner < 3; ++corner) {
            uint32_t vertex = face.mIndices[corner];
            // A triangle may name one vertex twice, and it must be counted once: (7, 7, 9) with
            // neither vertex in the part needs two places, not three.
            bool repeated = (corner > 0 && face.mIndices[0] == vertex) || (corner > 1 && face.mIndices[1] == vertex);
            if (owner[vertex] != current && !repeated) ++fresh;
        }
        if (parts[current].vertices.size() + fresh > maxVertices) {
            parts.emplace_back();
            ++current;
        }
        MeshPart& part = parts[current];
        for (int corner = 0; corner < 3; ++corner) {
            uint32_t vertex = face.mIndices[corner];
            // After a cut `current` is a new index, so vertices held by the part before no longer
            // match and are taken again. This is what copies the shared ones.
            if (owner[vertex] != current) {
                owner[vertex] = current;
                localIndex[vertex] = static_cast<uint32_t>(part.vertices.size());
                part.vertices.push_back(vertex);
            }
            // The narrowing holds only while maxVertices is at most 65536, which keeps local
            // numbers at 65535 or below.
            part.faces.push_back(static_cast<uint16_t>(localIndex[vertex]));
        }
    }
    return parts;
}

// Names are compared without regard to case but keep their spelling: after "Cube", a second object
// "cube" becomes "cube#2". An empty name starts from "Node" and is numbered without a warning. The
// chosen name is reserved at once, so calling this twice for one object would give two names.
std::string CSceneConverter::UniqueName(const std::string& wanted) {
    std::string base = wanted.empty() ? "Node" : wanted;
    std::string name = base;
    for (int suffix = 2; m_usedNames.count(LowerCase(name)); ++suffix) name = base + "#" + std::to_string(suffix);
    m_usedNames[LowerCase(name)] = 1;
    if (name != wanted && !wanted.empty()) Warn("two objects named \"" + wanted + "\": the second is \"" + name + "\"");
    return name;
}

// Reserves the piece's name in the same table as the objects' names, without a warning in the
// ordinary case. CollectNodes has named all nodes by then, so a real node called "cube.1" keeps
// its name and the piece becomes "cube.1#2".
std::string CSceneConverter::PieceName(const std::string& object, int piece) {
    std::string name = object + "." + std::to_string(piece);
    // A piece's name is taken by another object only in a real clash, which UniqueName reports.
    if (!m_usedNames.count(LowerCase(name))) {
        m_usedNames[LowerCase(name)] = 1;
        return name;
    }
    return UniqueName(name);
}

// Builds the flat list of nodes that the writing steps go through, and must run before them.
// Cameras and lights are tied to nodes by name, as assimp does it; where two cameras share a name,
// the later one in the scene's list is used.
void CSceneConverter::CollectNodes() {
    const aiNode* root = m_scene.mRootNode;
    std::map<std::string, const aiCamera*> cameras;
    for (unsigned index = 0; index < m_scene.mNumCameras; ++index)
        cameras[m_scene.mCameras[index]->mName.C_Str()] = m_scene.mCameras[index];
    std::map<std::string, const aiLight*> lights;
    for (unsigned index = 0; index < m_scene.mNumLights; ++index)
        lights[m_scene.mLights[index]->mName.C_Str()] = m_scene.mLights[index];
    auto carries = [&](const aiNode* node) {
        return node->mNumMeshes > 0 || cameras.count(node->mName.C_Str()) || lights.count(node->mName.C_Str());
    };
    // The importer's top node only groups the scene unless it carries something itself; its
    // transform is folded into the branches below it.
    for (const auto& [name, camera] : cameras) m_cameraNames.insert(name);
    m_rootWritten = carries(root);
    if (m_rootWritten) {
        CollectNode(root, nullptr, false);
    } else {
        for (unsigned index = 0; index < root->mNumChildren; ++index) CollectNode(root->mChildren[index], nullptr, true);
    }
    // A node matched by both a camera and a light is kept as a camera. Tracking is marked last,
    // once the list is complete, because it looks at whole branches.
    for (NodeInfo& info : m_nodes) {
        auto camera = cameras.find(info.node->mName.C_Str());
        if (camera != cameras.end()) info.camera = camera->second;
        auto light = lights.find(info.node->mName.C_Str());
        if (light != lights.end() && !info.camera) info.light = light->second;
    }
    MarkTracked();
}

// A node is appended before its children. The written parent's entry is therefore ready when a
// child looks up its name, and each top-level branch forms one unbroken run in m_nodes, which
// MarkTracked depends on.
void CSceneConverter::CollectNode(const aiNode* node, const aiNode* writtenParent, bool rootSkipped) {
    NodeInfo info;
    info.node = node;
    info.name = UniqueName(node->mName.C_Str());
    info.writtenParent = writtenParent;
    // The name comes from the parent's entry and not from the assimp node, because UniqueName may
    // have changed it.
    if (writtenParent) info.parentName = m_nodes[m_nodeIndex.at(writtenParent)].name;
    if (m_animation) {
        for (unsigned index = 0; index < m_animation->mNumChannels; ++index)
            if (m_animation->mChannels[index]->mNodeName == node->mName) info.channel = m_animation->mChannels[index];
    }
    m_nodeIndex[node] = m_nodes.size();
    m_nodes.push_back(info);
    // The player places cameras by their own keys, outside the hierarchy: what hangs below a camera is
    // written below the camera's own parent, its keys relative to that.
    const aiNode* parentOfChildren = m_cameraNames.count(node->mName.C_Str()) ? writtenParent : node;
    for (unsigned index = 0; index < node->mNumChildren; ++index)
        CollectNode(node->mChildren[index], parentOfChildren, rootSkipped);
}

// Nodes in the list have their channel stored already. The search by name is for nodes that are
// not written, such as a grouping root, whose motion still has to reach the branches below it.
const aiNodeAnim* CSceneConverter::ChannelOf(const aiNode* node) const {
    if (!m_animation) return nullptr;
    auto found = m_nodeIndex.find(node);
    if (found != m_nodeIndex.end()) return m_nodes[found->second].channel;
    const aiNodeAnim* channel = nullptr;
    for (unsigned index = 0; index < m_animation->mNumChannels; ++index)
        if (m_animation->mChannels[index]->mNodeName == node->mName) channel = m_animation->mChannels[index];
    return channel;
}

void CSceneConverter::MarkTracked() {
    if (!m_animation) return;
    // A branch that moves anywhere, or below anything that moves, is tracked throughout: the player
    // places the untracked children of a tracked parent by their positions alone, without the parent's turn.
    for (size_t top = 0; top < m_nodes.size(); ++top) {
        // An entry without a written parent starts a branch, and the branch runs up to the next
        // such entry. Children of a top-level camera have no written parent either, so they start
        // branches of their own.
        if (m_nodes[top].writtenParent) continue;
        size_t end = top + 1;
        while (end < m_nodes.size() && m_nodes[end].writtenParent) ++end;
        bool moves = false;
        // The walk upwards follows assimp's parents, not the written ones, so it also finds motion
        // in an unwritten root or in a camera that the branch hung below.
        for (const aiNode* above = m_nodes[top].node->mParent; above; above = above->mParent)
            moves = moves || ChannelOf(above);
        for (size_t index = top; index < end; ++index) moves = moves || m_nodes[index].channel;
        for (size_t index = top; index < end; ++index) m_nodes[index].tracked = moves;
    }
}

// The node's transform relative to its assimp parent at one frame, already in the player's frame.
// Without a channel it is the same at each frame.
aiMatrix4x4 CSceneConverter::NodeLocal(const aiNode* node, uint32_t frame) const {
    const aiNodeAnim* channel = ChannelOf(node);
    if (!channel) return Mirrored(node->mTransformation);
    aiVector3D scale, position;
    aiQuaternion rotation;
    // A channel replaces the node's own transform, but it may lack one kind of key. The node's
    // transform is taken apart first so that, for example, a channel with rotation keys alone
    // keeps the node's position and size.
    node->mTransformation.Decompose(scale, rotation, position);
    double time = frame * m_ticksPerFrame;
    position = SampleVector(channel->mPositionKeys, channel->mNumPositionKeys, time, position);
    rotation = SampleRotation(channel->mRotationKeys, channel->mNumRotationKeys, time, rotation);
    scale = SampleVector(channel->mScalingKeys, channel->mNumScalingKeys, time, scale);
    return Mirrored(aiMatrix4x4(scale, rotation, position));
}

// assimp's matrices act on column vectors, so the parent stands on the left and the vertex's own
// node is applied first. The scene transform is joined once, at the root. The climb is repeated on
// each call, so the cost grows with depth and frames.
aiMatrix4x4 CSceneConverter::Global(const aiNode* node, uint32_t frame) const {
    aiMatrix4x4 local = NodeLocal(node, frame);
    return node->mParent ? Global(node->mParent, frame) * local : m_sceneTransform * local;
}

// Differs from Global at frame 0 in that channels are ignored: this is the pose stored in the
// nodes, which may not be the pose where the animation starts. Skinned meshes and untracked nodes
// are placed by it.
aiMatrix4x4 CSceneConverter::StaticGlobal(const aiNode* node) const {
    aiMatrix4x4 local = Mirrored(node->mTransformation);
    return node->mParent ? StaticGlobal(node->mParent) * local : m_sceneTransform * local;
}

// Keys must be relative to the parent named in the file. A top-level node has none, so it takes
// its full place in the scene, including the transform of an unwritten root. Below a camera the
// written parent is further up than the assimp parent, and the transform between the two is found
// by undoing the written parent's place.
aiMatrix4x4 CSceneConverter::TrackedLocal(const NodeInfo& info, uint32_t frame) const {
    if (!info.writtenParent) return Global(info.node, frame);
    if (info.writtenParent == info.node->mParent) return NodeLocal(info.node, frame);
    aiMatrix4x4 parent = Global(info.writtenParent, frame);
    return parent.Inverse() * Global(info.node, frame);
}

void CSceneConverter::Warn(const std::string& text) const {
    if (m_options.warning) m_options.warning(text);
}

void CSceneConverter::Write(CMdl4ChunkWriter& writer) {
    // The node list comes first: the material list, the progress total and the chunks themselves
    // are all drawn from it.
    CollectNodes();
    uint64_t inputVertices = 0;
    for (unsigned index = 0; index < m_scene.mNumMeshes; ++index) inputVertices += m_scene.mMeshes[index]->mNumVertices;
    m_reportProgress = inputVertices > kProgressVertices;
    for (const NodeInfo& info : m_nodes) {
        for (unsigned index = 0; index < info.node->mNumMeshes; ++index) {
            const aiMesh* mesh = m_scene.mMeshes[info.node->mMeshes[index]];
            m_meshPartsTotal += static_cast<int>((mesh->mNumVertices + kMaxMeshVertices - 1) / kMaxMeshVertices);
            // Each material is listed once, in the order meshes first use it, and materials no
            // collected node uses are not written.
            if (std::find(m_materialsUsed.begin(), m_materialsUsed.end(), mesh->mMaterialIndex) == m_materialsUsed.end())
                m_materialsUsed.push_back(mesh->mMaterialIndex);
        }
    }

    // The root chunk stays open around the rest and is closed last. Materials go before nodes, so
    // their names are settled in the order of m_materialsUsed and the meshes then get the same
    // names from MaterialName. The framing camera and light come last, when the names of all nodes
    // are already reserved.
    writer.BeginChunk(Mdl4Chunk::kRoot);
    writer.WriteU32(m_frameCount);
    for (unsigned index : m_materialsUsed) WriteMaterial(writer, index);
    for (const NodeInfo& info : m_nodes) WriteNode(writer, info);
    WriteFramingCameraAndLight(writer);
    writer.EndChunk();
}

void CSceneConverter::WriteNode(CMdl4ChunkWriter& writer, const NodeInfo& info) {
    // A node can be a camera or a light and hold meshes as well. The camera or light then takes
    // the plain name, and the meshes below start at piece 1, as in "lamp.1".
    if (info.camera) {
        WriteCamera(writer, info);
    } else if (info.light) {
        WriteLight(writer, info);
    } else if (info.node->mNumMeshes == 0) {
        WriteDummy(writer, info);
    }
    // Pieces after the first (one per material, or past 16-bit indices) carry the node's name with a
    // number after it, "cube.1", "cube.2", so its flags still apply; they are one object, not a clash.
    int piece = info.camera || info.light ? 1 : 0;
    for (unsigned index = 0; index < info.node->mNumMeshes; ++index) {
        unsigned meshIndex = info.node->mMeshes[index];
        if (meshIndex >= m_scene.mNumMeshes) continue;
        const aiMesh& mesh = *m_scene.mMeshes[meshIndex];
        // `piece` runs on across all meshes of the node: a first mesh cut in two and a second left
        // whole give "cube", "cube.1" and "cube.2".
        for (const MeshPart& part : SplitMesh(mesh)) {
            std::string name = piece == 0 ? info.name : PieceName(info.name, piece);
            ++piece;
            WriteMeshPart(writer, info, mesh, part, name);
        }
    }
}

void CSceneConverter::WriteMeshPart(CMdl4ChunkWriter& writer, const NodeInfo& info, const aiMesh& mesh,
                                    const MeshPart& part, const std::string& name) {
    bool skinned = mesh.HasBones();
    // A skinned mesh lies in scene space at its bind pose; the player moves its vertices by the bones.
    bool tracked = info.tracked && !skinned;
    // A tracked piece starts from the animated place at frame 0, an untracked one from the stored
    // pose. The choice has to agree with how the vertices are treated below.
    aiMatrix4x4 global = tracked ? Global(info.node, 0) : StaticGlobal(info.node);
    aiVector3D pivot(global.a4, global.b4, global.c4);
    aiMatrix4x4 place = global;
    // Clearing the translation leaves turn and size alone, so static vertices come out relative to
    // the pivot. The pivot is written by itself; leaving it in here would count it twice.
    place.a4 = place.b4 = place.c4 = 0.0f;
    // Normals need the inverse transpose to stay upright on their surface under uneven scaling:
    // when x is doubled, a normal's x part is halved, not doubled.
    aiMatrix3x3 normalMatrix = aiMatrix3x3(place);
    normalMatrix.Inverse().Transpose();
    // A negative determinant means the node's scale turns the mesh inside out. It matters only
    // where that scale is worked into the vertices; a tracked piece keeps its vertices as they
    // were and leaves the scale to its keys.
    bool mirrored = !tracked && place.Determinant() < 0.0f;

    std::vector<aiVector3D> positions(part.vertices.size());
    for (size_t index = 0; index < part.vertices.size(); ++index) {
        aiVector3D p = Mirrored(mesh.mVertices[part.vertices[index]]);
        // Tracked vertices stay in the node's own space because the keys carry turn and size;
        // applying `place` here as well would apply them twice.
        positions[index] = tracked ? p : place * p;
    }
    // Checked before this mesh's chunk is opened. The message gives the vertex's number in the
    // source mesh, not in the part, so it can be found in the input.
    for (size_t index = 0; index < positions.size(); ++index) {
        const aiVector3D& p = positions[index];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            ThrowError("mesh \"%s\" has a coordinate that is not a finite number (vertex %u); nothing is written",
                       name.c_str(), part.vertices[index]);
    }
    aiVector3D low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    for (const aiVector3D& p : positions) {
        low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    if (positions.empty()) low = high = aiVector3D(0.0f);

    std::string material = MaterialName(mesh.mMaterialIndex);
    writer.BeginChunk(Mdl4Chunk::kMesh);
    writer.WriteString(name);
    writer.WriteString(info.parentName);
    writer.WriteString(material);
    WriteVector(writer, pivot);
    WriteVector(writer, pivot + low);
    WriteVector(writer, pivot + high);

    WriteUserProperties(writer, info.node);

    uint32_t count = static_cast<uint32_t>(part.vertices.size());
    writer.BeginChunk(Mdl4Chunk::kVertexPositions);
    writer.WriteU32(count);
    for (const aiVector3D& p : positions) WriteVector(writer, p);
    writer.EndChunk();

    if (mesh.HasNormals()) {
        writer.BeginChunk(Mdl4Chunk::kVertexNormals);
        writer.WriteU32(count);
        for (uint32_t vertex : part.vertices) {
            aiVector3D n = Mirrored(mesh.mNormals[vertex]);
            // The matrix can change a normal's length, so it is brought back to 1; the safe form
            // leaves a zero normal as it is instead of dividing by zero.
            if (!tracked) n = (normalMatrix * n).NormalizeSafe();
            WriteVector(writer, n);
        }
        writer.EndChunk();
    }

    if (mesh.HasTextureCoords(0)) {
        writer.BeginChunk(Mdl4Chunk::kTextureCoordinates);
        writer.WriteU32(count);
        for (uint32_t vertex : part.vertices) {
            writer.WriteFloat(mesh.mTextureCoords[0][vertex].x);
            writer.WriteFloat(mesh.mTextureCoords[0][vertex].y);
        }
        writer.EndChunk();
    }

    // The player lights unlit scenes by the vertex colours: without colours of its own a mesh shows
    // its material's colour, or white under a texture.
    writer.BeginChunk(Mdl4Chunk::kVertexColours);
    writer.WriteU32(count);
    // The chunk is written even when the mesh has no colours. A plain material of diffuse (1, 0.5,
    // 0) gives 0xFF8000 at each vertex; a diffuse or base colour texture keeps white, so that the
    // picture is not tinted.
    uint32_t plain = 0xFFFFFF;
    if (!mesh.HasVertexColors(0) && mesh.mMaterialIndex < m_scene.mNumMaterials) {
        const aiMaterial& source = *m_scene.mMaterials[mesh.mMaterialIndex];
        aiColor3D diffuse = MaterialColour(source, AI_MATKEY_COLOR_DIFFUSE, kDefaultDiffuse);
        if (source.GetTextureCount(aiTextureType_DIFFUSE) == 0 && source.GetTextureCount(aiTextureType_BASE_COLOR) == 0)
            plain = PackColour(diffuse.r, diffuse.g, diffuse.b);
    }
    for (uint32_t vertex : part.vertices) {
        if (mesh.HasVertexColors(0)) {
            const aiColor4D& c = mesh.mColors[0][vertex];
            writer.WriteU32(PackColour(c.r, c.g, c.b));
        } else {
            writer.WriteU32(plain);
        }
    }
    writer.EndChunk();

    uint32_t faceCount = static_cast<uint32_t>(part.faces.size() / 3);
    writer.BeginChunk(Mdl4Chunk::kFaces);
    writer.WriteU32(faceCount);
    for (size_t face = 0; face < part.faces.size(); face += 3) {
        // A mirroring transform turns the winding over; put it back so the front stays the front.
        writer.WriteU16(part.faces[face]);
        // Exchanging the last two corners reverses the winding: 0, 1, 2 becomes 0, 2, 1.
        writer.WriteU16(part.faces[face + (mirrored ? 2 : 1)]);
        writer.WriteU16(part.faces[face + (mirrored ? 1 : 2)]);
    }
    writer.EndChunk();

    // The bones get the same StaticGlobal that placed the vertices above. Another matrix here
    // would make the bind matrices disagree with the written skin.
    if (skinned) WriteBones(writer, mesh, part, StaticGlobal(info.node));
    if (tracked) WriteLocalTracks(writer, info, name);
    writer.EndChunk();

    ++m_summary.meshes;
    m_summary.vertices += count;
    m_summary.faces += faceCount;
    ++m_meshPartsWritten;
    if (m_reportProgress && m_options.progress)
        m_options.progress("mesh " + std::to_string(m_meshPartsWritten) + "/" + std::to_string(m_meshPartsTotal) + " " +
                           name + " (" + std::to_string(count) + " vertices, " + std::to_string(faceCount) + " faces)");
}

void CSceneConverter::WriteBones(CMdl4ChunkWriter& writer, const aiMesh& mesh, const MeshPart& part,
                                 const aiMatrix4x4& meshGlobal) {
    // Bone weights name vertices of the whole mesh, while the file needs their numbers in this
    // part. The map translates them, and a vertex missing from it belongs to another part.
    std::map<uint32_t, uint32_t> local;
    for (size_t index = 0; index < part.vertices.size(); ++index) local[part.vertices[index]] = static_cast<uint32_t>(index);
    aiMatrix4x4 meshToScene = meshGlobal;
    aiMatrix4x4 sceneToMesh = meshGlobal;
    sceneToMesh.Inverse();

    // `bone` points into the scene; `weights` pairs the part's vertex number with its weight.
    struct Group {
        const aiBone* bone;
        std::vector<std::pair<uint32_t, float>> weights;
    };
    std::vector<Group> groups;
    for (unsigned index = 0; index < mesh.mNumBones; ++index) {
        const aiBone* bone = mesh.mBones[index];
        Group group{bone, {}};
        for (unsigned weight = 0; weight < bone->mNumWeights; ++weight) {
            auto found = local.find(bone->mWeights[weight].mVertexId);
            if (found != local.end()) group.weights.emplace_back(found->second, bone->mWeights[weight].mWeight);
        }
        // A bone is kept even when none of its weights fall in this part, so each piece of a mesh
        // carries the same set of bones and a parent named below is present.
        groups.push_back(std::move(group));
    }

    for (const Group& group : groups) {
        const aiBone* bone = group.bone;
        const aiNode* node = m_scene.mRootNode->FindNode(bone->mName);
        std::string parentBone;
        if (node && node->mParent) {
            // The parent is named only when the node directly above is a bone of this mesh;
            // otherwise the name stays empty. Its keys are scene places, so they do not depend on
            // it.
            for (unsigned index = 0; index < mesh.mNumBones; ++index)
                if (mesh.mBones[index]->mName == node->mParent->mName) parentBone = node->mParent->mName.C_Str();
        }
        // Read from right to left: the written vertex goes from the scene back to the mesh, then
        // into the bone's space by assimp's offset matrix.
        aiMatrix4x4 bind = Mirrored(bone->mOffsetMatrix) * sceneToMesh;
        // The player's bones carry a place and a turn but no size: the size of the bone's place at the
        // first frame (a scaled armature's, most often) is taken into the bind matrix, so that the skin
        // keeps it.
        aiMatrix4x4 firstPlace = node ? Global(node, 0) : aiMatrix4x4(bind).Inverse();
        aiVector3D size, unusedPosition;
        aiQuaternion unusedTurn;
        firstPlace.Decompose(size, unusedTurn, unusedPosition);
        aiMatrix4x4 sizing;
        // Suppose the bone's place has size 2, so `bind` halves distances: a vertex 4 units away
        // becomes 2. Scaling by 2 makes it 4 again, and the bone's key, which carries no size,
        // then leaves it at the right distance.
        if (!Near(size, aiVector3D(1.0f))) aiMatrix4x4::Scaling(size, sizing);
        writer.BeginChunk(Mdl4Chunk::kBone);
        writer.WriteString(bone->mName.C_Str());
        writer.WriteString(parentBone);
        // From the scene-space vertex to the bone's own space at the bind pose, sized.
        WriteRowMatrix(writer, sizing * bind);
        // The bone's keys are its place in the scene, frame by frame: the player does not combine bones.
        std::vector<aiVector3D> positions;
        std::vector<aiQuaternion> rotations;
        // The end frame is included, so an animation of 30 frames gives 31 samples. Without an
        // animation the loop runs once, for frame 0.
        for (uint32_t frame = 0; frame <= (m_animation ? m_frameCount : 0); ++frame) {
            aiMatrix4x4 world = node ? Global(node, frame) : aiMatrix4x4(bind).Inverse();
            aiVector3D scale, position;
            aiQuaternion rotation;
            world.Decompose(scale, rotation, position);
            // q and -q are the same turn, and taking a matrix apart may give either. A negative
            // product with the key before means the signs differ; flipping keeps neighbours close,
            // so a blend between them takes the short way round.
            if (!rotations.empty() && rotations.back().x * rotation.x + rotations.back().y * rotation.y +
                                              rotations.back().z * rotation.z + rotations.back().w * rotation.w < 0.0f)
                rotation = aiQuaternion(-rotation.w, -rotation.x, -rotation.y, -rotation.z);
            positions.push_back(position);
            rotations.push_back(rotation);
        }
        bool still = std::all_of(positions.begin(), positions.end(), [&](auto& p) { return Near(p, positions[0]); }) &&
                     std::all_of(rotations.begin(), rotations.end(), [&](auto& q) { return Near(q, rotations[0]); });
        // One count serves both chunks: a bone that turns in place still writes its unchanging
        // position at each frame.
        size_t keys = still ? 1 : positions.size();
        WriteKeyChunk(writer, Mdl4Chunk::kBonePositionKeys, keys,
                      [&](size_t frame) { WriteVector(writer, positions[frame]); });
        // Bones turn by the axis and angle of their quaternion, as it stands.
        WriteKeyChunk(writer, Mdl4Chunk::kBoneRotationKeys, keys, [&](size_t frame) {
            const aiQuaternion& q = rotations[frame];
            float values[6] = {q.x, q.y, q.z, q.w, 0.0f, 0.0f};
            writer.WriteFloats(values, 6);
        });
        writer.EndChunk();
    }

    writer.BeginChunk(Mdl4Chunk::kSkinWeights);
    // The groups are in the order of the bone chunks above. Each gives its number of weights
    // before the two matrices, and that number must match the pairs that follow them.
    writer.WriteU32(static_cast<uint32_t>(groups.size()));
    for (const Group& group : groups) {
        writer.WriteString(group.bone->mName.C_Str());
        writer.WriteU32(static_cast<uint32_t>(group.weights.size()));
        // This is the offset from mesh space, without the size taken into the bind matrix; the
        // matrix after it leads from the mesh to the scene.
        WriteRowMatrix(writer, Mirrored(group.bone->mOffsetMatrix));
        WriteRowMatrix(writer, meshToScene);
        for (const auto& [vertex, weight] : group.weights) {
            writer.WriteU32(vertex);
            writer.WriteFloat(weight);
        }
    }
    writer.EndChunk();
}

// Samples the whole track first and writes afterwards, because the number of keys is known only
// once all frames have been compared. `name` may be a piece's name, so each piece of a moving
// object gets a full track of its own.
void CSceneConverter::WriteLocalTracks(CMdl4ChunkWriter& writer, const NodeInfo& info, const std::string& name) {
    std::vector<aiVector3D> positions, scales;
    std::vector<aiQuaternion> rotations;
    // The frame after the last is sampled too: 30 frames give keys 0 to 30, and the final one
    // holds the pose at the animation's end.
    for (uint32_t frame = 0; frame <= m_frameCount; ++frame) {
        aiVector3D scale, position;
        aiQuaternion rotation;
        TrackedLocal(info, frame).Decompose(scale, rotation, position);
        if (!rotations.empty()) {
            const aiQuaternion& last = rotations.back();
            // The sign is matched to the key before, as for bones. Without it a still object whose
            // quaternion changed sign would look as if it moved, and would get a full set of keys.
            if (last.x * rotation.x + last.y * rotation.y + last.z * rotation.z + last.w * rotation.w < 0.0f)
                rotation = aiQuaternion(-rotation.w, -rotation.x, -rotation.y, -rotation.z);
        }
        positions.push_back(position);
        rotations.push_back(rotation);
        scales.push_back(scale);
    }
    // A value that never changes needs one key: the player holds a lone key at every frame.
    auto keyCount = [](const auto& values) {
        // Each value is compared with the first and not with its neighbour, so a slow drift is
        // noticed even when its single steps are below the tolerance.
        for (const auto& value : values)
            if (!Near(value, values[0])) return values.size();
        return size_t(1);
    };

    writer.BeginChunk(Mdl4Chunk::kTrackSet);
    writer.WriteString(name);

    // Position, rotation and scale are counted separately: an object that only spins writes one
    // position key and a rotation key per frame.
    size_t count = keyCount(positions);
    WriteKeyChunk(writer, Mdl4Chunk::kPositionKeys, count, [&](size_t frame) { WriteVector(writer, positions[frame]); });

    count = keyCount(rotations);
    // The player's object matrix of a quaternion turns row vectors the other way round, so the inverse
    // rotation is stored.
    WriteKeyChunk(writer, Mdl4Chunk::kRotationKeys, count, [&](size_t frame) {
        const aiQuaternion& q = rotations[frame];
        float values[6] = {-q.x, -q.y, -q.z, q.w, 0.0f, 0.0f};
        writer.WriteFloats(values, 6);
    });

    // The scale chunk is left out only if the size is 1 throughout. A constant size of 2 still
    // needs its one key, because tracked vertices are written without it.
    bool unitScale = std::all_of(scales.begin(), scales.end(), [](auto& s) { return Near(s, aiVector3D(1.0f)); });
    if (!unitScale) {
        count = keyCount(scales);
        WriteKeyChunk(writer, Mdl4Chunk::kScaleKeys, count, [&](size_t frame) { WriteVector(writer, scales[frame]); });
    }
    writer.EndChunk();
}

// Writes keys in scene space from functions of the frame, for cameras and for the targets of
// cameras and lights. `roll` may be empty, as it is for targets, and then no roll is sampled.
void CSceneConverter::WriteScenePositionTrack(CMdl4ChunkWriter& writer, const std::string& name,
                                              const std::function<aiVector3D(uint32_t)>& position,
                                              const std::function<float(uint32_t)>& roll) {
    std::vector<aiVector3D> positions;
    std::vector<float> rolls;
    for (uint32_t frame = 0; frame <= m_frameCount; ++frame) {
        positions.push_back(position(frame));
        if (roll) rolls.push_back(roll(frame));
    }
    bool still = std::all_of(positions.begin(), positions.end(), [&](auto& p) { return Near(p, positions[0]); });
    writer.BeginChunk(Mdl4Chunk::kTrackSet);
    writer.WriteString(name);
    size_t count = still ? 1 : positions.size();
    WriteKeyChunk(writer, Mdl4Chunk::kPositionKeys, count, [&](size_t frame) { WriteVector(writer, positions[frame]); });
    // Roll keys are written only when the roll changes. A constant roll is already in the camera's
    // own chunk, which WriteCamera fills from frame 0.
    if (!rolls.empty() && !std::all_of(rolls.begin(), rolls.end(), [&](float r) { return Near(r, rolls[0]); })) {
        WriteKeyChunk(writer, Mdl4Chunk::kRollKeys, rolls.size(), [&](size_t frame) { writer.WriteFloat(rolls[frame]); });
    }
    writer.EndChunk();
}

void CSceneConverter::WriteCamera(CMdl4ChunkWriter& writer, const NodeInfo& info) {
    const aiCamera& camera = *info.camera;
    // Eye, target and up in scene space at a frame.
    struct View {
        aiVector3D eye, target;
        float roll;
    };
    // The header values and all keys come from this one function, so they cannot disagree. The
    // target is one look vector away from the eye; positions take the full matrix, directions only
    // its 3 x 3 part, which leaves the translation out.
    auto view = [&](uint32_t frame) {
        aiMatrix4x4 global = info.tracked ? Global(info.node, frame) : StaticGlobal(info.node);
        aiMatrix3x3 turn(global);
        aiVector3D eye = global * Mirrored(camera.mPosition);
        aiVector3D direction = turn * Mirrored(camera.mLookAt);
        if (direction.Length() <= 0.0f) direction = turn * aiVector3D(0.0f, 0.0f, 1.0f);
        aiVector3D up = turn * Mirrored(camera.mUp);
        return View{eye, eye + direction, CameraRoll(direction, up)};
    };
    View start = view(0);
    // The player takes a vertical field of view, and divides what the file holds by 1.3.
    float aspect = camera.mAspect > 0.0f ? camera.mAspect : 4.0f / 3.0f;
    // The half angle's tangent is divided by the aspect, not the angle itself. At 90 degrees
    // across and 4:3 the tangent 1 becomes 0.75, giving about 73.7 degrees of height; the factor
    // 1.3 is applied where it is written.
    float vertical = 2.0f * std::atan(std::tan(camera.mHorizontalFOV * 0.5f) / aspect);

    writer.BeginChunk(Mdl4Chunk::kCamera);
    writer.WriteString(info.name);
    writer.WriteString(info.parentName);
    WriteVector(writer, start.eye);
    writer.WriteFloat(vertical * 1.3f);
    writer.WriteFloat(start.roll);
    writer.WriteString("");
    WriteVector(writer, start.target);
    WriteUserProperties(writer, info.node);
    // A camera's keys are in scene space: the player does not pass cameras through the hierarchy.
    if (info.tracked) {
        // Both tracks sample the view again at each frame. The target gets a track of its own
        // under the camera's name with ".Target" added, since the eye's track holds only position
        // and roll.
        WriteScenePositionTrack(writer, info.name, [&](uint32_t frame) { return view(frame).eye; },
                                [&](uint32_t frame) { return view(frame).roll; });
        WriteScenePositionTrack(writer, info.name + ".Target", [&](uint32_t frame) { return view(frame).target; }, {});
    }
    writer.EndChunk();
    ++m_summary.cameras;
}

void CSceneConverter::WriteLight(CMdl4ChunkWriter& writer, const NodeInfo& info) {
    const aiLight& light = *info.light;
    bool spot = light.mType == aiLightSource_SPOT;
    if (!spot && light.mType != aiLightSource_POINT)
        Warn("light \"" + info.name + "\" is neither a point nor a spot light: written as a point light");
    // For a light that is not a spot the target falls on the light itself, so the chunk has the
    // same fields for both kinds. The direction is turned by the 3 x 3 part alone, without the
    // translation.
    auto place = [&](uint32_t frame, bool target) {
        aiMatrix4x4 global = info.tracked ? Global(info.node, frame) : StaticGlobal(info.node);
        aiVector3D position = global * Mirrored(light.mPosition);
        if (!target || !spot) return position;
        return position + aiMatrix3x3(global) * Mirrored(light.mDirection);
    };
    // Colours brighter than 1 become a strength: the player divides the light by 1 - 0.02 x strength.
    aiColor3D colour = light.mColorDiffuse;
    float brightest = std::max({colour.r, colour.g, colour.b});
    float strength = 0.0f;
    if (brightest > 1.0f) {
        colour = colour * (1.0f / brightest);
        // The formula undoes the player's division: for a brightest channel of 2, strength is 25
        // and the divisor 1 - 0.5 = 0.5, which doubles the light again. The cap of 49, reached at
        // brightness 50, keeps the divisor from falling to zero.
        strength = std::min(49.0f, 50.0f * (1.0f - 1.0f / brightest));
    }

    writer.BeginChunk(Mdl4Chunk::kLight);
    writer.WriteString(info.name);
    writer.WriteString(info.parentName);
    writer.WriteU32(spot ? 1 : 0);
    WriteVector(writer, place(0, false));
    WriteVector(writer, place(0, true));
    writer.WriteFloat(spot ? light.mAngleInnerCone : 0.0f);
    writer.WriteFloat(spot ? light.mAngleOuterCone : 0.0f);
    writer.WriteFloat(colour.r);
    writer.WriteFloat(colour.g);
    writer.WriteFloat(colour.b);
    writer.WriteFloat(strength);
    WriteUserProperties(writer, info.node);
    if (info.tracked) {
        WriteLocalTracks(writer, info, info.name);
        WriteScenePositionTrack(writer, info.name + ".Target", [&](uint32_t frame) { return place(frame, true); }, {});
    }
    writer.EndChunk();
    ++m_summary.lights;
}

// Stands for a node with no mesh, camera or light, so that its children have a parent to name. The
// chunk holds only its position; turn and size reach the file through the tracks, when it has
// them.
void CSceneConverter::WriteDummy(CMdl4ChunkWriter& writer, const NodeInfo& info) {
    aiMatrix4x4 global = info.tracked ? Global(info.node, 0) : StaticGlobal(info.node);
    writer.BeginChunk(Mdl4Chunk::kDummy);
    writer.WriteString(info.name);
    writer.WriteString(info.parentName);
    WriteVector(writer, aiVector3D(global.a4, global.b4, global.c4));
    WriteUserProperties(writer, info.node);
    if (info.tracked) WriteLocalTracks(writer, info, info.name);
    writer.EndChunk();
    ++m_summary.dummies;
}

// Adds a view of the whole model when the options ask for it. The box is measured over the
// vertices of the source meshes, each placed by its node, because the parts written earlier are
// not kept.
void CSceneConverter::WriteFramingCameraAndLight(CMdl4ChunkWriter& writer) {
    if (!m_options.addCamera && !m_options.addLight) return;
    aiVector3D low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    bool any = false;
    for (const NodeInfo& info : m_nodes) {
        // A tracked node is measured where it stands at frame 0, so the framing fits the start of
        // the animation and not its whole path.
        aiMatrix4x4 global = info.tracked ? Global(info.node, 0) : StaticGlobal(info.node);
        for (unsigned index = 0; index < info.node->mNumMeshes; ++index) {
            if (info.node->mMeshes[index] >= m_scene.mNumMeshes) continue;
            const aiMesh& mesh = *m_scene.mMeshes[info.node->mMeshes[index]];
            for (unsigned vertex = 0; vertex < mesh.mNumVertices; ++vertex) {
                aiVector3D p = global * Mirrored(mesh.mVertices[vertex]);
                low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                any = true;
            }
        }
    }
    // Without a vertex the corners still hold their starting values, low above high; a box of no
    // size at the origin is passed on instead.
    if (!any) low = high = aiVector3D(0.0f);
    const float lowest[3] = {low.x, low.y, low.z}, highest[3] = {high.x, high.y, high.z};
    const FramingView view = FrameBox(lowest, highest);
    const aiVector3D eye(view.eye[0], view.eye[1], view.eye[2]);
    const aiVector3D centre(view.centre[0], view.centre[1], view.centre[2]);
    const float distance = view.distance;
    if (m_options.addCamera) {
        writer.BeginChunk(Mdl4Chunk::kCamera);
        // The name passes through UniqueName because the input may have an object called "Framing"
        // already; the added one then becomes "Framing#2".
        writer.WriteString(UniqueName("Framing"));
        writer.WriteString("");
        WriteVector(writer, eye);
        writer.WriteFloat(view.verticalFov * 1.3f);
        writer.WriteFloat(0.0f);
        writer.WriteString("");
        WriteVector(writer, centre);
        writer.EndChunk();
        ++m_summary.cameras;
    }
    if (m_options.addLight) {
        // Lights whose names hold "dyna" light the meshes; the others only their halos and particles.
        writer.BeginChunk(Mdl4Chunk::kLight);
        writer.WriteString(UniqueName("DynaLight"));
        writer.WriteString("");
        writer.WriteU32(0);
        // The shift grows with the distance, so the light keeps its angle to the model at any
        // size: at distance 10 it stands 4 along x and 6 up from the eye.
        WriteVector(writer, eye + aiVector3D(0.4f, 0.6f, 0.0f) * distance);
        WriteVector(writer, centre);
        writer.WriteFloat(0.0f);
        writer.WriteFloat(0.0f);
        for (int channel = 0; channel < 3; ++channel) writer.WriteFloat(1.0f);
        writer.WriteFloat(0.0f);
        writer.EndChunk();
        ++m_summary.lights;
    }
}

// Gathers the node's metadata into one text of "key = value" lines. A number 2.5 under "speed"
// becomes "speed = 2.5". The chunk is written inside the object's chunk that is open at the time,
// and left out when no line remains.
void CSceneConverter::WriteUserProperties(CMdl4ChunkWriter& writer, const aiNode* node) {
    const aiMetadata* metadata = node->mMetaData;
    if (!metadata) return;
    std::string text;
    for (unsigned index = 0; index < metadata->mNumProperties; ++index) {
        std::string key = metadata->mKeys[index].C_Str();
        const aiMetadataEntry& entry = metadata->mValues[index];
        if (entry.mType == AI_AIMETADATA || key.empty()) continue;
        std::string value = MetadataValue(entry);
        std::string line;
        // The modelling tool's own user-defined text is already "key = value" lines.
        if (key == "UDP3DSMAX" && entry.mType == AI_AISTRING) {
            line = CrLfLines(value);
        } else {
            // A value with a line break would spill into a second line and be read as another
            // property, so such an entry is passed over.
            if (value.find_first_of("\r\n") != std::string::npos) continue;
            line = key + " = " + value;
        }
        if (line.empty()) continue;
        // The separator goes before each entry except the first, so the text does not end in a
        // line break.
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    if (text.empty()) return;
    writer.BeginChunk(Mdl4Chunk::kUserProperties);
    writer.WriteString(text);
    writer.EndChunk();
}

// The first call for an index fixes its name, and later calls return the same one, so a mesh names
// exactly the material that was written. Two materials called "Wood" become "Wood" and "Wood#2";
// one without a name at index 3 becomes "Material3".
std::string CSceneConverter::MaterialName(unsigned index) {
    auto found = m_materialNames.find(index);
    if (found != m_materialNames.end()) return found->second;
    std::string wanted;
    if (index < m_scene.mNumMaterials) {
        aiString name;
        if (m_scene.mMaterials[index]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) wanted = name.C_Str();
    }
    if (wanted.empty()) wanted = "Material" + std::to_string(index);
    std::string name = wanted;
    auto taken = [&](const std::string& candidate) {
        // The comparison is exact, unlike that of object names: "Wood" and "wood" both stand.
        for (const auto& [other, otherName] : m_materialNames)
            if (otherName == candidate) return true;
        return false;
    };
    for (int suffix = 2; taken(name); ++suffix) name = wanted + "#" + std::to_string(suffix);
    m_materialNames[index] = name;
    return name;
}

namespace {

// A texture name as the player looks it up: relative to the model's folder where it can be.
std::string RelativeTextureName(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    // Drive letters and network paths are recognised by their text, because std::filesystem does
    // not treat them as absolute on other systems. Only the file name is kept, since such a folder
    // seldom exists where the model is used.
    bool windowsAbsolute = (path.size() > 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
    if (windowsAbsolute) return path.substr(path.find_last_of("\\/") + 1);
    if (!path.empty() && path[0] == '/') {
        std::error_code error;
        fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), error);
        // With the model in /models/ship, /models/ship/tex/hull.png becomes tex/hull.png. A
        // picture in /models/common would start with "..", outside the model's folder, so its file
        // name alone is returned.
        fs::path relative = fs::path(path).lexically_relative(base);
        std::string text = relative.generic_string();
        if (!error && !text.empty() && text.rfind("..", 0) != 0) return text;
        return fs::path(path).filename().string();
    }
    std::string text = path;
    while (text.rfind("./", 0) == 0 || text.rfind(".\\", 0) == 0) text = text.substr(2);
    return text;
}

// The file's own name, without the folders before it.
std::string TextureFileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Collects all values and maps first and writes them afterwards, because the number of maps goes
// before the maps and some may be left out on the way.
void CSceneConverter::WriteMaterial(CMdl4ChunkWriter& writer, unsigned index) {
    std::string name = MaterialName(index);
    // These values stand for whatever the material lacks, and for all of it when a mesh's material
    // index lies beyond the scene's list.
    aiColor3D diffuse = kDefaultDiffuse, emissive(0.0f, 0.0f, 0.0f), specular(0.0f, 0.0f, 0.0f);
    float opacity = 1.0f, shininess = 0.0f, shininessStrength = 1.0f;
    int wireframe = 0, shading = aiShadingMode_Gouraud;
    std::vector<std::pair<std::string, std::string>> maps;
    if (index < m_scene.mNumMaterials) {
        const aiMaterial& source = *m_scene.mMaterials[index];
        diffuse = MaterialColour(source, AI_MATKEY_COLOR_DIFFUSE, diffuse);
        emissive = MaterialColour(source, AI_MATKEY_COLOR_EMISSIVE, emissive);
        specular = MaterialColour(source, AI_MATKEY_COLOR_SPECULAR, specular);
        source.Get(AI_MATKEY_OPACITY, opacity);
        source.Get(AI_MATKEY_SHININESS, shininess);
        source.Get(AI_MATKEY_SHININESS_STRENGTH, shininessStrength);
        source.Get(AI_MATKEY_ENABLE_WIREFRAME, wireframe);
        source.Get(AI_MATKEY_SHADING_MODEL, shading);
        // The player's first texture is the colour map and its second the reflection; a map whose
        // file name says "alpha" is the alpha channel of the map before it.
        struct Slot {
            aiTextureType type;
            const char* key;
        };
        // The order of this table is the order of the maps in the file, and it counts: opacity
        // must follow the colour map it belongs to, and reflection comes after both. Only the
        // first texture of each type is read.
        const Slot slots[] = {{aiTextureType_DIFFUSE, "Diffuse"},
                              {aiTextureType_BASE_COLOR, "Diffuse"},
                              {aiTextureType_OPACITY, "Opacity"},
                              {aiTextureType_REFLECTION, "Reflection"}};
        bool haveDiffuse = false;
        for (const Slot& slot : slots) {
            // Diffuse and base colour share one key, so the second is used only when the first
            // gave no map.
            if (slot.type == aiTextureType_BASE_COLOR && haveDiffuse) continue;
            if (source.GetTextureCount(slot.type) == 0) continue;
            aiString path;
            if (source.GetTexture(slot.type, 0, &path) != AI_SUCCESS || path.length == 0) continue;
            std::string file = path.C_Str();
            // Only the file name is searched, not its folders: "alpha/leaf.png" does not count,
            // while "leaf_Alpha.png" does. This runs before the textureName callback, so it judges
            // the name in the model and not the one the callback returns.
            if (slot.type == aiTextureType_OPACITY && LowerCase(TextureFileName(file)).find("alpha") == std::string::npos) {
                Warn("material \"" + name + "\": opacity map \"" + TextureFileName(file) +
                     "\" is left out (the player takes an alpha map only from a file whose name contains \"alpha\")");
                continue;
            }
            // The callback, when set, takes over the naming entirely. It receives the path as the
            // model gives it, including the "*0" form assimp uses for embedded textures, and an
            // empty answer leaves the map out.
            if (m_options.textureName) {
                file = m_options.textureName(name, file);
                if (file.empty()) continue;
            } else if (file[0] == '*') {
                Warn("material \"" + name + "\" uses a texture stored inside the model; it is left out");
                continue;
            } else {
                file = RelativeTextureName(file, m_options.inputFolder);
            }
            // Set only once the map is accepted, so a diffuse texture that was left out does not
            // keep the base colour from taking its place.
            if (slot.type == aiTextureType_DIFFUSE || slot.type == aiTextureType_BASE_COLOR) haveDiffuse = true;
            maps.emplace_back(slot.key, file);
        }
    }
    // The file holds transparency, the opposite of opacity: 0.75 gives 0.25 * 255 = 63.75, rounded
    // to 64. Clamping keeps the result within the byte it is written as.
    int transparency = static_cast<int>(std::lround((1.0f - std::clamp(opacity, 0.0f, 1.0f)) * 255.0f));

    writer.BeginChunk(Mdl4Chunk::kMaterial);
    writer.WriteString(name);
    writer.WriteFloat(diffuse.r);
    writer.WriteFloat(diffuse.g);
    writer.WriteFloat(diffuse.b);
    writer.WriteFloat(emissive.r);
    writer.WriteFloat(emissive.g);
    writer.WriteFloat(emissive.b);
    writer.WriteFloat(specular.r);
    writer.WriteFloat(specular.g);
    writer.WriteFloat(specular.b);
    writer.WriteU8(wireframe ? 1 : 0);
    writer.WriteU8(shading == aiShadingMode_Flat ? 1 : 0);
    writer.WriteFloat(shininessStrength);
    writer.WriteFloat(shininess);
    writer.WriteU8(static_cast<uint8_t>(transparency));
    writer.WriteU32(static_cast<uint32_t>(maps.size()));
    for (const auto& [key, file] : maps) {
        writer.WriteString(key);
        writer.WriteString(file);
    }
    writer.EndChunk();
    ++m_summary.materials;
}
