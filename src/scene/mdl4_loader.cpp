// The MDL4 chunk handlers: each reads its payload into the scene being built, and data chunks fill
// in the mesh, track set, bone or object read last.
#include "scene/mdl4_loader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/log.h"
#include "scene/bone.h"
#include "scene/mdl4_reader.h"
#include "scene/scene.h"

namespace {

// Faces name vertices with 16 bits.
constexpr uint32_t kMaxMesheVertices = 65535;
// The camera's own field of view and its field-of-view keys are both divided by this, so the two
// stay in the same unit.
constexpr float kFovDivisor = 1.3f;
constexpr float kDegreesToRadians = 0.0174533f;

// Records were bounds-checked as a whole by ReadRecords; fields are little-endian like the host.
float FloatAt(const unsigned char* bytes, size_t index) {
    // The index counts floats, not bytes: index 6 starts at byte 24. The copy is needed because a
    // record can start at an address not aligned for a float.
    float value;
    std::memcpy(&value, bytes + index * 4, sizeof(value));
    return value;
}

// Separate statements fix the order of the reads; three ReadFloat calls passed as function
// arguments could run in any order and swap the axes.
Vector3 ReadVector(CMdl4Reader& reader) {
    float x = reader.ReadFloat();
    float y = reader.ReadFloat();
    float z = reader.ReadFloat();
    return {x, y, z};
}

// The default conversion of ReadKeys, for tracks whose values are used just as the file holds
// them.
float AsRead(float value) { return value; }
float FovAsStored(float value) { return value / kFovDivisor; }
float DegreesToRadians(float degrees) { return degrees * kDegreesToRadians; }

// A track's keys replace the ones it had.
void ReadKeys(CMdl4Reader& reader, Track& track, int valueCount, float (*convert)(float) = AsRead) {
    // A key is a 32-bit frame number followed by its values: 16 bytes for three values, 28 for
    // six. The count is checked against the payload before the track is sized by it.
    uint32_t count = reader.ReadCount(4 + 4 * size_t(valueCount));
    track.assign(count, Key{});
    for (Key& key : track) {
        key.frame = reader.ReadU32();
        // Values past valueCount keep what Key{} gave them, so a one-value track uses values[0]
        // alone.
        for (int i = 0; i < valueCount; ++i) key.values[i] = convert(reader.ReadFloat());
    }
}

constexpr uint32_t kMdl4Version = 0;

// The lambda takes an unsigned char because toupper is undefined for the negative values a plain
// char can have.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

// The reader later passed to Walk must be the same object as this file: handlers store pointers
// into that reader's bytes and name m_file as their owner.
CMdl4Loader::CMdl4Loader(CScene& scene, std::shared_ptr<const CMdl4Reader> file) : m_scene(scene), m_file(std::move(file)) {}

// Built on the first call and shared by every loader. A new chunk kind needs an id, a handler and
// a row here; without the row, Walk passes over its payload in silence.
const std::map<uint32_t, CMdl4Loader::Handler>& CMdl4Loader::Table() {
    static const std::map<uint32_t, Handler> table = {
        {kChunkRoot, &CMdl4Loader::ReadRoot},
        {kChunkMeshe, &CMdl4Loader::ReadMeshe},
        {kChunkCamera, &CMdl4Loader::ReadCamera},
        {kChunkLight, &CMdl4Loader::ReadLight},
        {kChunkMaterial, &CMdl4Loader::ReadMaterial},
        {kChunkDummy, &CMdl4Loader::ReadDummy},
        {kChunkUserProperties, &CMdl4Loader::ReadUserProperties},
        {kChunkPositions, &CMdl4Loader::ReadPositions},
        {kChunkNormals, &CMdl4Loader::ReadNormals},
        {kChunkTextureCoordinates, &CMdl4Loader::ReadTextureCoordinates},
        {kChunkFaces, &CMdl4Loader::ReadFaces},
        {kChunkColors, &CMdl4Loader::ReadColors},
        {kChunkTrackSet, &CMdl4Loader::ReadTrackSet},
        {kChunkBone, &CMdl4Loader::ReadBone},
        {kChunkBonePositionKeys, &CMdl4Loader::ReadBonePositionKeys},
        {kChunkBoneRotationKeys, &CMdl4Loader::ReadBoneRotationKeys},
        {kChunkSkinWeights, &CMdl4Loader::ReadSkinWeights},
        {kChunkPositionKeys, &CMdl4Loader::ReadPositionKeys},
        {kChunkRotationKeys, &CMdl4Loader::ReadRotationKeys},
        {kChunkScaleKeys, &CMdl4Loader::ReadScaleKeys},
        {kChunkFovKeys, &CMdl4Loader::ReadFovKeys},
        {kChunkRollKeys, &CMdl4Loader::ReadRollKeys},
        {kChunkColorKeys, &CMdl4Loader::ReadColorKeys},
        {kChunkOuterConeKeys, &CMdl4Loader::ReadOuterConeKeys},
        {kChunkInnerConeKeys, &CMdl4Loader::ReadInnerConeKeys},
    };
    return table;
}

// The current mesh, track set, bone and object are not restored on leaving a chunk, so a data
// chunk may be a child of the chunk it fills in or come after it. The recursion is bounded because
// each level opens a chunk and ReadChunk refuses to nest past its depth limit.
void CMdl4Loader::Walk(CMdl4Reader& reader, uint32_t index) {
    uint32_t id = reader.ReadChunk(index);
    const auto& table = Table();
    auto found = table.find(id);
    // A handler need not read its payload to the end, and an unknown id reads none of it: children
    // are found from the chunk headers, not from the read pointer. The payload has to be read
    // here, since entering a child moves that pointer for good.
    if (found != table.end()) (this->*found->second)(reader);
    uint32_t children = reader.GetChildCount();
    for (uint32_t i = 0; i < children; ++i) Walk(reader, i);
    reader.LeaveChunk();
}

// Fail does not return, so callers get a pointer they can use without a test. The text in what is
// the subject of the message and should read as a plural.
CMeshe* CMdl4Loader::RequireMeshe(CMdl4Reader& reader, const char* what) const {
    if (!m_meshe) reader.Fail("%s without a mesh before them", what);
    return m_meshe;
}

// Key chunks that come before the first track set end the load here.
CObjectTracks* CMdl4Loader::RequireTracks(CMdl4Reader& reader) const {
    if (!m_tracks) reader.Fail("keys without a track set before them");
    return m_tracks;
}

CBone* CMdl4Loader::RequireBone(CMdl4Reader& reader) const {
    if (!m_bone) reader.Fail("bone keys without a bone before them");
    return m_bone;
}

// The count must fit both the payload and the mesh. Fewer records than vertices are accepted: 80
// normals for 100 vertices pass, 101 do not. The loops that write into sourceVertices rely on this
// bound.
uint32_t CMdl4Loader::ReadVertexCount(CMdl4Reader& reader, CMeshe* meshe, size_t recordSize, const char* what) const {
    uint32_t count = reader.ReadCount(recordSize);
    if (count > meshe->GetSourceVertexCount())
        reader.Fail("%u %s for a mesh of %zu vertices", count, what, meshe->GetSourceVertexCount());
    return count;
}

void CMdl4Loader::ReadRoot(CMdl4Reader& reader) { m_scene.SetFrameCount(reader.ReadU32()); }

// The strings and vectors are read in the order the file stores them, so these statements cannot
// be rearranged.
void CMdl4Loader::ReadMeshe(CMdl4Reader& reader) {
    auto meshe = std::make_unique<CMeshe>(m_scene.GetDevice());
    meshe->SetName(reader.ReadString());
    meshe->pendingParentName = reader.ReadString();
    meshe->materialName = reader.ReadString();
    Vector3 pivot = ReadVector(reader);
    Vector3 cornerA = ReadVector(reader);
    Vector3 cornerB = ReadVector(reader);
    meshe->staticPosition = ToVector4(pivot);
    meshe->SetBox(pivot, cornerA, cornerB);
    // The parent is looked up before the mesh joins the scene, so a mesh that names itself is not
    // linked to itself. A parent not found yet leaves pendingParentName set; an empty name means
    // the link is made.
    if (C3DObjectAnim* parent = m_scene.FindObject(meshe->pendingParentName)) {
        parent->AddChild(meshe.get());
        meshe->pendingParentName.clear();
    }
    // The scene takes ownership and the loader keeps a plain pointer, which the geometry, bone and
    // weight chunks that follow write through.
    m_meshe = m_scene.AddMeshe(std::move(meshe));
    m_object = m_meshe;
}

// One chunk yields two objects, the camera and the target it looks at, each with its own parent
// name and position.
void CMdl4Loader::ReadCamera(CMdl4Reader& reader) {
    auto camera = std::make_unique<CCamera>();
    auto target = std::make_unique<CCameraTarget>();
    camera->SetName(reader.ReadString());
    camera->pendingParentName = reader.ReadString();
    camera->position = ToVector4(ReadVector(reader));
    camera->staticPosition = camera->position;
    camera->fov = reader.ReadFloat() / kFovDivisor;
    camera->roll = reader.ReadFloat();
    // The target has no name of its own in the file: a camera called Cam1 gets a target called
    // Cam1.Target.
    target->SetName(camera->GetName() + ".Target");
    target->pendingParentName = reader.ReadString();
    target->position = ToVector4(ReadVector(reader));
    target->staticPosition = target->position;
    // Moving a unique_ptr does not move the object it owns, so this pointer and the ones given to
    // AddChild still hold after both are handed to the scene.
    camera->target = target.get();
    // Neither object is in the scene yet, so a target whose parent is this very camera is not
    // linked here and keeps its pending name.
    for (C3DObjectAnim* object : {static_cast<C3DObjectAnim*>(camera.get()), static_cast<C3DObjectAnim*>(target.get())}) {
        if (C3DObjectAnim* parent = m_scene.FindObject(object->pendingParentName)) {
            parent->AddChild(object);
            object->pendingParentName.clear();
        }
    }
    m_object = m_scene.AddCamera(std::move(camera), std::move(target));
}

void CMdl4Loader::ReadLight(CMdl4Reader& reader) {
    auto light = std::make_unique<CLight>();
    light->SetName(reader.ReadString());
    light->pendingParentName = reader.ReadString();
    light->spot = reader.ReadU32() != 0;
    light->position = ReadVector(reader);
    light->targetPosition = ReadVector(reader);
    // The cone angles are kept as stored here; the cone keys are the ones converted from degrees.
    light->innerCone = reader.ReadFloat();
    light->outerCone = reader.ReadFloat();
    light->color = ReadVector(reader);
    light->strength = reader.ReadFloat();
    // Strength lowers the constant term: 10 gives 0.8 and 50 gives 0.
    light->attenuation0 = 1.0f - 0.02f * light->strength;
    light->scenePosition = light->position;
    light->staticPosition = ToVector4(light->position);
    if (C3DObjectAnim* parent = m_scene.FindObject(light->pendingParentName)) {
        parent->AddChild(light.get());
        light->pendingParentName.clear();
    }
    m_object = m_scene.AddLight(std::move(light));
}

void CMdl4Loader::ReadMaterial(CMdl4Reader& reader) {
    auto material = std::make_unique<CMaterial>(m_scene.GetDevice());
    material->name = reader.ReadString();
    // The colours follow one another in the file in this order. Element 0 of each array is the
    // opacity, with red, green and blue after it.
    for (std::array<float, 4>* color : {&material->diffuse, &material->emissive, &material->specular}) {
        Vector3 rgb = ReadVector(reader);
        *color = {1.0f, rgb.x, rgb.y, rgb.z};
    }
    material->wireframe = reader.ReadU8() != 0;
    material->flat = reader.ReadU8() != 0;
    material->specularLevel = reader.ReadFloat();
    material->specularPower = reader.ReadFloat();
    material->transparency = reader.ReadU8();
    // The byte runs from opaque to clear: 0 gives an opacity of 1, 51 gives 0.8 and 255 gives 0.
    float opacity = 1.0f - material->transparency / 255.0f;
    // This must follow the colour loop, which sets element 0 to 1. The specular colour keeps that
    // 1.
    material->diffuse[0] = opacity;
    material->emissive[0] = opacity;
    // Each pair holds two string lengths at least.
    uint32_t pairs = reader.ReadCount(8);
    for (uint32_t i = 0; i < pairs; ++i) {
        std::string key = reader.ReadString();
        std::string fileName = reader.ReadString();
        // Both strings are read before either is tested, so a pair that is dropped still moves the
        // read pointer on to the next one.
        if (!key.empty() && !fileName.empty()) material->maps.push_back({key, fileName});
    }
    // A material does not become the current object, so user properties after it go to the mesh,
    // camera, light or dummy read before it.
    m_scene.AddMaterial(std::move(material));
}

// A dummy is a plain animated object with a name, a parent and a position; it can be the parent of
// objects read later.
void CMdl4Loader::ReadDummy(CMdl4Reader& reader) {
    auto dummy = std::make_unique<C3DObjectAnim>();
    dummy->SetName(reader.ReadString());
    dummy->pendingParentName = reader.ReadString();
    dummy->staticPosition = ToVector4(ReadVector(reader));
    if (C3DObjectAnim* parent = m_scene.FindObject(dummy->pendingParentName)) {
        parent->AddChild(dummy.get());
        dummy->pendingParentName.clear();
    }
    m_object = m_scene.AddDummy(std::move(dummy));
}

// Meshes, cameras, lights and dummies set the current object; track sets and bones leave it alone.
void CMdl4Loader::ReadUserProperties(CMdl4Reader& reader) {
    if (!m_object) reader.Fail("user properties without an object before them");
    m_object->SetUserProperties(reader.ReadString());
}

void CMdl4Loader::ReadPositions(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "vertex positions");
    // A position is three floats, 12 bytes.
    uint32_t count = reader.ReadCount(12);
    if (count > kMaxMesheVertices) reader.Fail("%u vertices in one mesh, more than %u", count, kMaxMesheVertices);
    // Faces read earlier are checked while the mesh still has the vertices they were read against,
    // and before the comparison below.
    meshe->CheckPendingFaces();
    // The highest vertex named must be a valid index: if it is 99, 99 positions are refused and
    // 100 accepted. The comparison is made in 64 signed bits because a negative reference turned
    // into an unsigned number would exceed every count.
    if (int64_t(count) <= meshe->highestVertexReference)
        reader.Fail("%u vertices where faces or weights name vertex %d", count, meshe->highestVertexReference);
    // New positions replace every per-vertex array read before them.
    std::vector<RenderVertex>().swap(meshe->sourceVertices);
    FileGeometry& file = meshe->GetFileGeometry();
    // Sharing ownership of the reader keeps the raw pointers below valid after ReadFile has
    // returned and its loader is gone.
    file.bytesOwner = m_file;
    file.positions = reader.ReadRecords(count, 12);
    file.vertexCount = count;
    // The old arrays were measured against the old vertex count. Clearing the pointers also lets
    // KeepInFile accept the next array of each kind.
    file.normals = file.uvs = file.colors = nullptr;
    file.normalCount = file.uvCount = file.colorCount = 0;
    meshe->vertexCount = static_cast<int>(count);
    m_scene.AddTotals(static_cast<int>(count), 0);
}

// The first array of a kind after the positions stays in the file's bytes; a repeated one is laid over
// vertices built from what came before it.
bool CMdl4Loader::KeepInFile(CMeshe* meshe, const unsigned char* FileGeometry::*array) const {
    FileGeometry& file = meshe->GetFileGeometry();
    // The member pointer selects the array to test. An empty array counts as present too, because
    // reading zero records still gives a non-null pointer.
    if (file.positions && !(file.*array)) return true;
    // After this the caller writes its records into sourceVertices itself.
    meshe->MaterializeGeometry();
    return false;
}

void CMdl4Loader::ReadNormals(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "vertex normals");
    uint32_t count = ReadVertexCount(reader, meshe, 12, "normals");
    const unsigned char* records = reader.ReadRecords(count, 12);
    // Kept normals stay as the file has them; normalizing happens here only on the path that
    // writes into built vertices.
    if (KeepInFile(meshe, &FileGeometry::normals)) {
        meshe->GetFileGeometry().normals = records;
        meshe->GetFileGeometry().normalCount = count;
        return;
    }
    // Vertices past count keep the normal they already had.
    for (uint32_t i = 0; i < count; ++i) {
        // Record 2 uses floats 6, 7 and 8, which are bytes 24 to 35.
        Vector3 normal = Normalize({FloatAt(records, i * 3), FloatAt(records, i * 3 + 1), FloatAt(records, i * 3 + 2)});
        RenderVertex& vertex = meshe->sourceVertices[i];
        vertex.nx = normal.x;
        vertex.ny = normal.y;
        vertex.nz = normal.z;
    }
}

void CMdl4Loader::ReadTextureCoordinates(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "texture coordinates");
    uint32_t count = ReadVertexCount(reader, meshe, 8, "texture coordinates");
    const unsigned char* records = reader.ReadRecords(count, 8);
    if (KeepInFile(meshe, &FileGeometry::uvs)) {
        meshe->GetFileGeometry().uvs = records;
        meshe->GetFileGeometry().uvCount = count;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        RenderVertex& vertex = meshe->sourceVertices[i];
        // The file has one coordinate pair per vertex, and both texture coordinate sets receive
        // it.
        vertex.u0 = vertex.u1 = FloatAt(records, i * 2);
        vertex.v0 = vertex.v1 = FloatAt(records, i * 2 + 1);
    }
}

void CMdl4Loader::ReadFaces(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "faces");
    // A face is three 16-bit vertex numbers, 6 bytes.
    uint32_t count = reader.ReadCount(6);
    const unsigned char* records = reader.ReadRecords(count, 6);
    static_assert(sizeof(Face) == 6, "faces are read as they are stored");
    // Faces these replace are checked all the same: the file is damaged whichever faces count.
    meshe->CheckPendingFaces();
    // Faces replace the ones read before them; they stay in the file's bytes until built or uploaded, and
    // are checked against the vertices there are now when they are first copied.
    std::vector<Face>().swap(meshe->faces);
    FileGeometry& file = meshe->GetFileGeometry();
    file.bytesOwner = m_file;
    file.faces = records;
    file.faceCount = count;
    file.facesUnchecked = true;
    // The limit is taken now because the check runs later, when the mesh may have been given other
    // positions.
    file.facesVertexLimit = uint32_t(meshe->GetSourceVertexCount());
    // The id and offset are saved because this chunk will no longer be the current one when the
    // faces are checked; FailInChunk takes them to name it.
    file.facesChunkId = reader.GetChunkId();
    file.facesChunkOffset = reader.GetChunkFileOffset();
    // A plain pointer is enough: bytesOwner holds the same reader alive.
    file.facesReader = m_file.get();
    meshe->faceCount = static_cast<int>(count);
    m_scene.AddTotals(0, static_cast<int>(count));
}

void CMdl4Loader::ReadColors(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "vertex colours");
    uint32_t count = ReadVertexCount(reader, meshe, 4, "vertex colours");
    const unsigned char* records = reader.ReadRecords(count, 4);
    if (KeepInFile(meshe, &FileGeometry::colors)) {
        meshe->GetFileGeometry().colors = records;
        meshe->GetFileGeometry().colorCount = count;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t color;
        std::memcpy(&color, records + size_t(i) * 4, sizeof(color));
        // The low 24 bits are kept and the top byte is replaced whatever the file says: 0xFF102030
        // becomes 0x7F102030.
        meshe->sourceVertices[i].diffuse = (color & 0xFFFFFF) | 0x7F000000;
    }
}

// The set becomes the target of the key chunks that follow, until the next track set.
void CMdl4Loader::ReadTrackSet(CMdl4Reader& reader) {
    m_tracks = m_scene.AddTracks(std::make_unique<CObjectTracks>(reader.ReadString()));
}

void CMdl4Loader::ReadBone(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "a bone");
    auto bone = std::make_unique<CBone>();
    bone->SetName(reader.ReadString());
    std::string parentName = reader.ReadString();
    bone->bindMatrix = reader.ReadMatrix();
    // The search covers this mesh's bones, so a parent has to be stored before its children. A
    // bone whose parent is not found stays in the mesh without that link, and no warning is given.
    if (CBone* parent = meshe->FindBone(parentName)) {
        bone->parentBone = parent;
        parent->AddChild(bone.get());
    }
    // The pointer is taken before the move empties bone. It stays valid as the list grows, since
    // the list holds owners and not the bones themselves.
    m_bone = bone.get();
    meshe->bones.push_back(std::move(bone));
}

void CMdl4Loader::ReadBonePositionKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireBone(reader)->GetTracks()->position, 3); }
// Rotation keys carry six values where position keys carry three.
void CMdl4Loader::ReadBoneRotationKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireBone(reader)->GetTracks()->rotation, 6); }

void CMdl4Loader::ReadSkinWeights(CMdl4Reader& reader) {
    CMeshe* meshe = RequireMeshe(reader, "skin weights");
    // A group holds at least a name length, its pair count and two 64-byte blocks.
    uint32_t groups = reader.ReadCount(4 + 4 + 64 + 64);
    for (uint32_t group = 0; group < groups; ++group) {
        std::string name = reader.ReadString();
        // ReadCount cannot be used here: two blocks lie between the count and the pairs, so the
        // bytes left are compared only after both are skipped.
        uint32_t pairs = reader.ReadU32();
        reader.SkipBlock64();
        reader.SkipBlock64();
        // The product is taken in 64 bits; in 32 bits a count of 0x20000001 would wrap to 8 bytes
        // and pass.
        if (uint64_t(pairs) * 8 > reader.PayloadLeft())
            reader.Fail("%u weights of bone [%s] do not fit in the %zu bytes left", pairs, name.c_str(), reader.PayloadLeft());
        CBone* bone = meshe->FindBone(name);
        if (!bone) {
            LogPrint("Warning : Bone [%s] is unknown.", name.c_str());
            // The pairs of an unknown bone are still read, or the next group's name would be taken
            // from the middle of them.
            for (uint32_t i = 0; i < pairs; ++i) reader.ReadU32(), reader.ReadU32();
            continue;
        }
        // A second group for the same bone replaces its weights rather than adding to them.
        bone->weights.assign(pairs, BoneWeight{});
        for (BoneWeight& weight : bone->weights) {
            weight.vertex = reader.ReadU32();
            uint32_t bits = reader.ReadU32();
            std::memcpy(&weight.weight, &bits, sizeof(bits));
            if (weight.vertex >= meshe->GetSourceVertexCount())
                reader.Fail("bone [%s] weighs vertex %u of a mesh with %zu vertices", name.c_str(), weight.vertex,
                            meshe->GetSourceVertexCount());
            // ReadPositions compares against this, so later positions cannot leave a weight naming
            // a vertex that is gone.
            if (int(weight.vertex) > meshe->highestVertexReference) meshe->highestVertexReference = int(weight.vertex);
        }
    }
}

void CMdl4Loader::ReadPositionKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->position, 3); }
void CMdl4Loader::ReadRotationKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->rotation, 6); }
void CMdl4Loader::ReadScaleKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->scale, 3); }
// Converted like the camera's own field of view, so an animated camera matches a still one.
void CMdl4Loader::ReadFovKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->fov, 1, FovAsStored); }
void CMdl4Loader::ReadRollKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->roll, 1); }
void CMdl4Loader::ReadColorKeys(CMdl4Reader& reader) { ReadKeys(reader, RequireTracks(reader)->color, 3); }
void CMdl4Loader::ReadOuterConeKeys(CMdl4Reader& reader) {
    // Cone keys are stored in degrees: 90 becomes about 1.5708.
    ReadKeys(reader, RequireTracks(reader)->outerCone, 1, DegreesToRadians);
}
void CMdl4Loader::ReadInnerConeKeys(CMdl4Reader& reader) {
    ReadKeys(reader, RequireTracks(reader)->innerCone, 1, DegreesToRadians);
}

void CMdl4Loader::ReadFile(CScene& scene, const std::string& path) {
    size_t dot = path.find_last_of('.');
    // The comparison ignores case. A path without a dot gives an empty extension and is refused
    // below.
    std::string extension = Upper(dot == std::string::npos ? std::string() : path.substr(dot + 1));
    if (extension != "KYRELMDL4") ThrowUserError("Unable to find loader for [%s] filetype.", extension.c_str());
    // The reader is shared, not local, because meshes go on pointing into its bytes after the
    // load.
    auto reader = std::make_shared<CMdl4Reader>(path, kMdl4Version);
    if (!reader->IsOpen()) ThrowUserError("Unable to open MDLV4 file [%s]", path.c_str());
    CMdl4Loader loader(scene, reader);
    // Index 0 is the root, the one chunk allowed at the top. Handlers add to the scene as they go,
    // so a failure midway does not remove what earlier chunks added.
    loader.Walk(*reader, 0);
}
