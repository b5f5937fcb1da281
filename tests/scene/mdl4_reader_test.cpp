// The MDL4 reader: every chunk kind read into a scene, the file checks, and damaged files refused
// with a message naming the file and the chunk, never read outside their bytes.
#include "scene/mdl4_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/constants.h"
#include "scene/bone.h"
#include "scene/object_flags.h"
#include "scene_fixture.h"

using namespace mdl4;

namespace {

using Mdl4ReaderTest = SceneTest;

TEST_F(Mdl4ReaderTest, ReadsEveryChunkKind) {
    std::array<float, 16> bind{};
    for (int i = 0; i < 16; ++i) bind[i] = float(i);
    // All the chunk kinds go into one root and are read once. Order matters: vertex data, bones,
    // weights and user properties belong to an object before them in the file, and keys to a bone
    // or track set before them, so a chunk moved ahead of its owner is refused.
    Mdl4Chunk root = Root(120);
    root.Add(Material("Skin", {{"diffuse", "skin.png"}, {"", "ignored.png"}, {"bump", ""}}, 255, {0.5f, 0.25f, 1},
                      {0.1f, 0.2f, 0.3f}, {1, 1, 0}, true, false, 2.5f, 8));
    root.Add(Meshe("Body", "", "Skin", {1, 2, 3}, {3, 0, 5}, {-1, 4, 1})
                 .Add(Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))
                 .Add(Normals({{0, 0, 2}, {0, 0, 0}, {3, 4, 0}}))
                 .Add(TextureCoordinates({{0.25f, 0.75f}}))
                 .Add(Colors({0xFF123456, 0x00ABCDEF}))
                 .Add(Faces({{0, 1, 2}}))
                 .Add(UserProperties("Strength = 4\r\nkey=value"))
                 .Add(Bone("Hip", "", bind)
                          .Add(Keys(mdl4id::kBonePositionKeys, {{0, {1, 2, 3}}}))
                          .Add(Keys(mdl4id::kBoneRotationKeys, {{5, {0, 0, 0, 1, 0, 0}}})))
                 .Add(Bone("Knee", "Hip", bind))
                 .Add(SkinWeights({{"Knee", {{1, 0.5f}, {2, 0.25f}}}, {"Nobody", {{0, 1.0f}}}})));
    root.Add(Camera("Cam01", "", {0, 0, -10}, 1.3f, 0.5f, "", {0, 0, 0}));
    root.Add(Light("Spot01", "", true, {1, 1, 1}, {0, 0, 0}, 0.2f, 0.4f, {1, 0.5f, 0}, 10));
    root.Add(Dummy("Pivot", "", {7, 8, 9}));
    root.Add(TrackSet("Pivot")
                 .Add(Keys(mdl4id::kPositionKeys, {{0, {1, 2, 3}}, {10, {4, 5, 6}}}))
                 .Add(Keys(mdl4id::kRotationKeys, {{0, {0, 0, 0, 1, 0, 0}}}))
                 .Add(Keys(mdl4id::kScaleKeys, {{0, {2, 2, 2}}}))
                 .Add(Keys(mdl4id::kFovKeys, {{0, {1.3f}}}))
                 .Add(Keys(mdl4id::kRollKeys, {{0, {0.75f}}}))
                 .Add(Keys(mdl4id::kColorKeys, {{0, {1, 0, 1}}}))
                 .Add(Keys(mdl4id::kOuterConeKeys, {{0, {180}}}))
                 .Add(Keys(mdl4id::kInnerConeKeys, {{0, {90}}})));
    auto scene = Read(root);

    EXPECT_EQ(scene->GetFrameCount(), 120u);
    ASSERT_EQ(scene->materials.size(), 1u);
    const CMaterial& material = *scene->materials[0];
    EXPECT_EQ(material.name, "Skin");
    // The first of the four floats is opacity and the chunk's three colour values follow it, so
    // {0.5, 0.25, 1} lands in places 1 to 3. The emissive colour gets 0 in the first place and the
    // specular colour 1.
    EXPECT_EQ(material.diffuse, (std::array<float, 4>{0, 0.5f, 0.25f, 1})) << "transparency 255 leaves opacity 0";
    EXPECT_EQ(material.emissive, (std::array<float, 4>{0, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(material.specular, (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_TRUE(material.wireframe);
    EXPECT_FALSE(material.flat);
    EXPECT_EQ(material.specularLevel, 2.5f);
    EXPECT_EQ(material.specularPower, 8.0f);
    ASSERT_EQ(material.maps.size(), 1u) << "pairs with an empty string are dropped";
    EXPECT_EQ(material.maps[0].fileName, "skin.png");

    CMeshe* body = scene->FindMeshe("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->materialName, "Skin");
    EXPECT_EQ(ToVector3(body->staticPosition), Vector3(1, 2, 3));
    // The box is kept as half its size around the origin, whichever corner is larger on an axis.
    // The corners (3, 0, 5) and (-1, 4, 1) differ by 4 on each axis, which gives 2 and -2
    // throughout, also for y, where the order is reversed.
    EXPECT_EQ(body->boxMax, Vector3(2, 2, 2));
    EXPECT_EQ(body->boxMin, Vector3(-2, -2, -2));
    ASSERT_EQ(body->vertexCount, 3);
    const RenderVertex& first = body->sourceVertices[0];
    EXPECT_EQ(first.nz, 1.0f) << "normals are normalised";
    EXPECT_EQ(body->sourceVertices[1].nz, 0.0f) << "a zero normal stays as read";
    // The normal (3, 4, 0) has length 5, so x becomes 3 / 5.
    EXPECT_FLOAT_EQ(body->sourceVertices[2].nx, 0.6f);
    EXPECT_EQ(first.u0, 0.25f);
    EXPECT_EQ(first.u1, 0.25f);
    EXPECT_EQ(first.v1, 0.75f);
    EXPECT_EQ(body->sourceVertices[1].u0, 0.0f) << "entries past the chunk's count stay 0";
    // The top byte becomes 0x7F whatever the file holds: FF and 00 both give 7F, and the lower
    // three bytes are kept. A vertex that the colour chunk does not reach stays 0 in full, top
    // byte included.
    EXPECT_EQ(first.diffuse, 0x7F123456u);
    EXPECT_EQ(body->sourceVertices[1].diffuse, 0x7FABCDEFu);
    EXPECT_EQ(body->sourceVertices[2].diffuse, 0u);
    ASSERT_EQ(body->faceCount, 1);
    EXPECT_EQ(body->faces[0], (Face{0, 1, 2}));
    EXPECT_EQ(body->GetUserProperty("key", ""), "value");
    ASSERT_EQ(body->bones.size(), 2u);
    CBone* hip = body->bones[0].get();
    CBone* knee = body->bones[1].get();
    EXPECT_EQ(hip->bindMatrix, bind);
    EXPECT_EQ(hip->GetTracks()->position.size(), 1u);
    EXPECT_EQ(hip->GetTracks()->rotation[0].frame, 5u);
    // The knee names its parent as text; reading turns this into a pointer to the bone Hip, which
    // comes earlier in the mesh.
    EXPECT_EQ(knee->parentBone, hip);
    // Weight groups find their bone by name. The group for Nobody matches none, so a warning is
    // logged and the load goes on.
    ASSERT_EQ(knee->weights.size(), 2u);
    EXPECT_EQ(knee->weights[1].vertex, 2u);
    EXPECT_EQ(knee->weights[1].weight, 0.25f);
    EXPECT_TRUE(Logged("Warning : Bone [Nobody] is unknown."));

    ASSERT_EQ(scene->cameras.size(), 1u);
    CCamera* camera = scene->cameras[0];
    EXPECT_EQ(camera->fov, 1.0f);
    EXPECT_EQ(camera->roll, 0.5f);
    ASSERT_NE(camera->target, nullptr);
    // Nothing in the test names the target; its name is made from the camera's with .Target added.
    EXPECT_EQ(camera->target->GetName(), "Cam01.Target");
    // The four are the mesh, the camera, its target and the dummy; the light is held in lights and
    // does not appear here.
    ASSERT_EQ(scene->namedObjects.size(), 4u);
    EXPECT_EQ(scene->namedObjects[1], camera) << "camera, then its target, after the mesh";
    EXPECT_EQ(scene->namedObjects[2], camera->target);

    ASSERT_EQ(scene->lights.size(), 1u);
    CLight* light = scene->lights[0];
    EXPECT_TRUE(light->spot);
    EXPECT_EQ(light->strength, 10.0f);
    EXPECT_FLOAT_EQ(light->attenuation0, 0.8f);
    EXPECT_EQ(light->scenePosition, Vector3(1, 1, 1));
    EXPECT_EQ(light->outerCone, 0.4f);

    ASSERT_EQ(scene->trackSets.size(), 1u);
    const CObjectTracks& tracks = *scene->trackSets[0];
    EXPECT_EQ(tracks.GetName(), "Pivot");
    EXPECT_EQ(tracks.position.size(), 2u);
    EXPECT_EQ(tracks.position[1].values[2], 6.0f);
    EXPECT_EQ(tracks.scale[0].values[0], 2.0f);
    EXPECT_EQ(tracks.fov[0].values[0], 1.0f) << "field-of-view keys are divided by 1.3";
    EXPECT_EQ(tracks.roll[0].values[0], 0.75f);
    EXPECT_EQ(tracks.color[0].values[2], 1.0f);
    // Cone keys come in degrees and are stored in radians: 180 gives pi and 90 gives pi / 2. The
    // cone in the light chunk itself is kept as it stands, 0.4 above.
    EXPECT_NEAR(tracks.outerCone[0].values[0], kPi, 1e-5);
    EXPECT_NEAR(tracks.innerCone[0].values[0], kPi / 2, 1e-5);
    EXPECT_EQ(scene->GetVertexTotal(), 3);
    EXPECT_EQ(scene->GetFaceTotal(), 1);
}

TEST_F(Mdl4ReaderTest, StringsStopAtAnEmbeddedZeroAndKeysReplaceEarlierOnes) {
    Mdl4Chunk root = Root(10);
    // The name takes 8 bytes in the file: Cut, the zero and Tail. Its text ends at the zero, yet
    // the reader must move on by all 8, or the next field would be read from the middle of Tail.
    root.Add(Meshe(std::string("Cut\0Tail", 8), "", "Mat"));
    // The later chunk replaces the whole track and does not merge by frame: the keys at 0, 5 and 9
    // give way to the one at 4.
    root.Add(TrackSet("T")
                 .Add(Keys(mdl4id::kPositionKeys, {{0, {1, 1, 1}}, {5, {2, 2, 2}}, {9, {3, 3, 3}}}))
                 .Add(Keys(mdl4id::kPositionKeys, {{4, {7, 7, 7}}})));
    auto scene = Read(root);
    ASSERT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->meshes[0]->GetName(), "Cut");
    EXPECT_EQ(scene->meshes[0]->materialName, "Mat") << "the next field starts after the full byte count";
    ASSERT_EQ(scene->trackSets[0]->position.size(), 1u);
    EXPECT_EQ(scene->trackSets[0]->position[0].frame, 4u);
}

TEST_F(Mdl4ReaderTest, UnknownChunksAreSkippedButTheirChildrenRead) {
    Mdl4Chunk root = Root(1);
    // The unknown chunk's own payload, the 99 here, is passed over while the walk goes on into its
    // children, and again one level further down. The meshes arrive in file order, Inner before
    // Deeper.
    root.Add(Mdl4Chunk(0x7777).U32(99).Add(CubeMeshe("Inner")).Add(Mdl4Chunk(0x8888).Add(CubeMeshe("Deeper"))));
    auto scene = Read(root);
    ASSERT_EQ(scene->meshes.size(), 2u);
    EXPECT_EQ(scene->meshes[1]->GetName(), "Deeper");
    EXPECT_EQ(scene->meshes[1]->faceCount, 12);
}

TEST_F(Mdl4ReaderTest, NameAndHeaderChecks) {
    std::vector<unsigned char> good = BuildMdl4(Root(1));
    // The extension is matched without regard to case, so good bytes under a mixed-case name load.
    Serve("Upper.KyrelMDL4", good);
    CScene upper(&m_device);
    EXPECT_NO_THROW(upper.Load("Upper.KyrelMDL4"));

    // The first two cases carry good bytes, so the name alone refuses them; the message shows the
    // extension in capitals, or empty brackets when there is none. The file header takes 8 bytes,
    // the first four being the mark, so the five-byte file ends before its version is complete.
    // The version is printed in hexadecimal: 0x1A appears as 1A, not 26.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* expected;
    } cases[] = {
        {"scene.mdl", good, "Unable to find loader for [MDL] filetype."},
        {"noextension", good, "Unable to find loader for [] filetype."},
        {"badmagic.kyrelmdl4", BuildMdl4(Root(1), 0, "MDL3"), "File [badmagic.kyrelmdl4] is not a valid KyrelMDL4 file."},
        {"short.kyrelmdl4", {'M', 'D'}, "File [short.kyrelmdl4] is not a valid KyrelMDL4 file."},
        {"empty.kyrelmdl4", {}, "File [empty.kyrelmdl4] is not a valid KyrelMDL4 file."},
        {"noversion.kyrelmdl4", {'M', 'D', 'L', '4', 0}, "File [noversion.kyrelmdl4] is not a valid KyrelMDL4 file."},
        {"version.kyrelmdl4", BuildMdl4(Root(1), 1), "Invalid version for File [version.kyrelmdl4] (Is 1, expected 0)"},
        {"versionhex.kyrelmdl4", BuildMdl4(Root(1), 0x1A), "Invalid version for File [versionhex.kyrelmdl4] (Is 1A, expected 0)"},
    };
    for (Case& c : cases) EXPECT_EQ(LoadError(std::move(c.bytes), c.name), c.expected) << c.name;
    CScene missing(&m_device);
    try {
        missing.Load("missing.kyrelmdl4");
        FAIL() << "a missing file loaded";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Unable to open [missing.kyrelmdl4]");
    }
}

// Bytes of a root chunk whose child is `child`, with the header in front.
std::vector<unsigned char> WithChild(Mdl4Chunk child) { return BuildMdl4(Root(10).Add(std::move(child))); }

// Each turn wraps what is there in a new outer chunk, so Nested(80) is 81 chunks deep, past the 64
// levels the reader takes.
Mdl4Chunk Nested(int depth) {
    Mdl4Chunk chunk(0x5555);
    for (int i = 0; i < depth; ++i) chunk = Mdl4Chunk(0x5555).Add(std::move(chunk));
    return chunk;
}

// Cuts the finished bytes after the sizes have been written into them, so those sizes claim more
// than is left.
std::vector<unsigned char> Truncated(std::vector<unsigned char> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST_F(Mdl4ReaderTest, DamagedFilesAreRefusedWithTheirChunk) {
    // One vertex more than the 65535 a mesh may hold. The mesh in that case has no faces, so the
    // limit applies to the positions alone.
    std::vector<Float3> tooMany(65536, Float3{0, 0, 0});
    Mdl4Chunk cube = CubeMeshe("Cube");
    // The offsets in these messages follow from the layout: 8 bytes of file header, then for each
    // chunk 16 bytes of header, its children, and its payload at the end. The root starts at 8 and
    // its first child at 24. That child's payload starts at 40, and the string Short takes 4 + 5
    // bytes of it, so the next field is missed at 49. With the root's payload size raised from 4
    // to 8, its child of 20 bytes has only 40 - 16 - 8 = 16 left.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        // A count has to fit the bytes left, going by the least size of one record. A weight group
        // needs 136 bytes; the case with 500 weights gives 4 + 1 + 4 + 128 = 137, so the group
        // count passes and the weight count is what gets refused.
        const char* expected;  // part of the message after "MDL4 file [bad.kyrelmdl4] is damaged: "
    } cases[] = {
        {"header only", {'M', 'D', 'L', '4', 0, 0, 0, 0}, "child 0 at offset 8 does not fit inside its parent (0 bytes left) (at offset 8)"},
        {"root past the file", BuildMdl4(Root(1).WithTotalSize(1000)), "child 0 at offset 8 claims 1000 bytes, its parent holds 20 (at offset 8)"},
        {"root cut short", Truncated(BuildMdl4(Root(1).Add(cube)), 60), "claims"},
        {"chunk smaller than its header", BuildMdl4(Root(1).WithTotalSize(8)), "claims 8 bytes"},
        {"payload larger than the chunk", BuildMdl4(Root(1).WithPayloadSize(1000)), "payload of 1000 bytes in a chunk of 20 bytes (chunk 0x00000001 at offset 8)"},
        {"more children than room", BuildMdl4(Root(1).WithChildCount(5)), "5 children cannot fit in 0 bytes (chunk 0x00000001"},
        {"child past its parent", WithChild(Mdl4Chunk(0x4444).U32(1).WithTotalSize(4000)), "child 0 at offset 24 claims 4000 bytes, its parent holds 20 (chunk 0x00000001"},
        {"child reaching into the parent's payload",
         BuildMdl4(Root(1).Add(Mdl4Chunk(0x4444).U32(1)).WithPayloadSize(8)), "child 0 at offset 24 claims 20 bytes, its parent holds 16"},
        {"count past the payload", WithChild(Meshe("M").Add(Mdl4Chunk(mdl4id::kPositions).U32(1000000000))), "a count of 1000000000 records of 12 bytes does not fit in the 0 bytes left (chunk 0x00110001"},
        {"string past the payload", WithChild(Mdl4Chunk(mdl4id::kMeshe).U32(100).Raw({'a', 'b', 'c'})), "a count of 100 records of 1 bytes does not fit in the 3 bytes left (chunk 0x00010001"},
        {"fields past the payload", WithChild(Mdl4Chunk(mdl4id::kMeshe).String("Short")), "a field of 4 bytes at offset 49 runs past the payload (0 bytes left) (chunk 0x00010001 at offset 24)"},
        {"positions without a mesh", WithChild(Positions({{0, 0, 0}})), "vertex positions without a mesh before them (chunk 0x00110001"},
        {"faces without a mesh", WithChild(Faces({{0, 0, 0}})), "faces without a mesh before them"},
        {"normals without a mesh", WithChild(Normals({{0, 0, 1}})), "vertex normals without a mesh before them"},
        {"uvs without a mesh", WithChild(TextureCoordinates({{0, 0}})), "texture coordinates without a mesh before them"},
        {"colours without a mesh", WithChild(Colors({1})), "vertex colours without a mesh before them"},
        {"bone without a mesh", WithChild(Bone("B", "", {})), "a bone without a mesh before them"},
        {"weights without a mesh", WithChild(SkinWeights({})), "skin weights without a mesh before them"},
        {"keys without a track set", WithChild(Keys(mdl4id::kRollKeys, {{0, {1}}})), "keys without a track set before them (chunk 0x00210005"},
        {"bone keys without a bone", WithChild(CubeMeshe("M").Add(Keys(mdl4id::kBoneRotationKeys, {}))), "bone keys without a bone before them (chunk 0x00120021"},
        {"user properties without an object", WithChild(UserProperties("a=1")), "user properties without an object before them (chunk 0x00100000"},
        {"more normals than vertices", WithChild(Meshe("M").Add(Positions({{0, 0, 0}, {1, 1, 1}})).Add(Normals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}))), "3 normals for a mesh of 2 vertices (chunk 0x00110002"},
        {"uvs before positions", WithChild(Meshe("M").Add(TextureCoordinates({{0, 0}}))), "1 texture coordinates for a mesh of 0 vertices"},
        {"more colours than vertices", WithChild(Meshe("M").Add(Positions({{0, 0, 0}})).Add(Colors({1, 2}))), "2 vertex colours for a mesh of 1 vertices"},
        {"face index past the vertices", WithChild(Meshe("M").Add(Positions({{0, 0, 0}, {1, 1, 1}})).Add(Faces({{0, 1, 1}, {1, 0, 2}}))), "face 1 names vertex 2 of a mesh with 2 vertices (chunk 0x00110004"},
        {"faces before positions", WithChild(Meshe("M").Add(Faces({{0, 0, 0}}))), "face 0 names vertex 0 of a mesh with 0 vertices"},
        {"positions shrinking under the faces", WithChild(CubeMeshe("M").Add(Positions({{0, 0, 0}}))), "1 vertices where faces or weights name vertex 7"},
        {"more vertices than 16-bit faces reach", WithChild(Meshe("M").Add(Positions(tooMany))), "65536 vertices in one mesh, more than 65535"},
        {"weight past the vertices", WithChild(CubeMeshe("M").Add(Bone("B", "", {})).Add(SkinWeights({{"B", {{8, 1.0f}}}}))), "bone [B] weighs vertex 8 of a mesh with 8 vertices (chunk 0x00120002"},
        {"weights past the payload",
         WithChild(CubeMeshe("M").Add(Bone("B", "", {})).Add(Mdl4Chunk(mdl4id::kSkinWeights).U32(1).String("B").U32(500).Raw(std::vector<unsigned char>(128, 0)))),
         "500 weights of bone [B] do not fit in the 0 bytes left"},
        {"groups past the payload", WithChild(CubeMeshe("M").Add(Mdl4Chunk(mdl4id::kSkinWeights).U32(3))), "a count of 3 records of 136 bytes"},
        {"material pairs past the payload",
         WithChild(Mdl4Chunk(mdl4id::kMaterial).String("M").Raw(std::vector<unsigned char>(47, 0)).U32(0xFFFFFFFF)), "a count of 4294967295 records of 8 bytes"},
        {"nested too deep", WithChild(Nested(80)), "chunks nested deeper than 64 levels"},
    };
    for (Case& c : cases) {
        std::string message = LoadError(std::move(c.bytes));
        // rfind with position 0 tries only the start of the message, so a result of 0 means that
        // the message begins with this text.
        EXPECT_EQ(message.rfind("MDL4 file [bad.kyrelmdl4] is damaged: ", 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
    }
}

// Faces are checked where they are first copied, not as they are read: whichever way a mesh's geometry
// goes (uploaded, kept as a CPU copy, read without a device, dropped, replaced), damaged faces end the load
// with the message naming their own chunk. Indices at and above 32768 must compare as unsigned.
TEST_F(Mdl4ReaderTest, DamagedFacesAreRefusedWhereverTheirGeometryGoes) {
    // With 40001 vertices the highest valid index is 40000. It lies above 32767, so a signed
    // 16-bit comparison would see it as negative.
    std::vector<Float3> many(40001, Float3{0, 0, 0});
    std::vector<std::array<uint16_t, 3>> wide(30, {0, 1, 40000});
    std::vector<std::array<uint16_t, 3>> tooWide = wide;
    tooWide[5] = {0, 40001, 1};
    // The faces chunk lies at 84: 8 bytes of file header, 16 of root header and 16 of mesh header
    // put the positions at 40, and these take 16 + 4 + 2 * 12 = 44.
    const char* twoVertices = "face 1 names vertex 2 of a mesh with 2 vertices (chunk 0x00110004 at offset 84).";
    // Face 1 names vertex 2, but two positions give only vertices 0 and 1. Later chunks do not
    // repair this: the cases that add good faces or a third position afterwards still expect the
    // message about 2 vertices, so faces are judged against the positions that came before them.
    auto bad = [](const std::string& name) {
        return Meshe(name).Add(Positions({{0, 0, 0}, {1, 1, 1}})).Add(Faces({{0, 1, 1}, {1, 0, 2}}));
    };
    struct Case {
        const char* name;
        Mdl4Chunk meshe;
        const char* expected;  // "" when the file loads
    } cases[] = {
        {"uploaded", bad("M"), twoVertices},
        {"kept as a CPU copy", bad("M.EnvMap"), twoVertices},
        {"replaced by good faces", bad("M").Add(Faces({{0, 1, 1}})), twoVertices},
        {"under a repeated array", bad("M").Add(Normals({{0, 0, 1}})).Add(Normals({{0, 1, 0}})), twoVertices},
        {"under more positions", bad("M").Add(Positions({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})), twoVertices},
        {"high indices in reach", Meshe("W").Add(Positions(many)).Add(Faces(wide)), ""},
        {"no faces at all", Meshe("E").Add(Positions({{0, 0, 0}})).Add(Faces({})), ""},
        {"high index past the vertices", Meshe("W").Add(Positions(many)).Add(Faces(tooWide)),
         "face 5 names vertex 40001 of a mesh with 40001 vertices"},
    };
    for (Case& c : cases) {
        std::vector<unsigned char> bytes = WithChild(c.meshe);
        EXPECT_NE(LoadError(bytes).find(c.expected), std::string::npos) << c.name << " (on the device)";
        std::string withoutDevice, read;
        Serve("loose.kyrelmdl4", bytes);
        try {
            CScene(nullptr).Load("loose.kyrelmdl4");
        } catch (const std::exception& error) {
            withoutDevice = error.what();
        }
        try {
            // ReadFile is called without Load, so the check on the faces cannot wait for a step
            // that only Load takes.
            CScene(&m_device).ReadFile("loose.kyrelmdl4");
        } catch (const std::exception& error) {
            read = error.what();
        }
        EXPECT_NE(withoutDevice.find(c.expected), std::string::npos) << c.name << " (without a device): " << withoutDevice;
        EXPECT_NE(read.find(c.expected), std::string::npos) << c.name << " (read only): " << read;
        // A search for no text succeeds in any string, so cases that must load are checked once
        // more: both messages have to be empty.
        if (*c.expected == 0) {
            EXPECT_EQ(withoutDevice + read, "") << c.name;
        }
    }
}

TEST_F(Mdl4ReaderTest, ManyChildrenAreFoundInOrder) {
    Mdl4Chunk root = Root(1);
    // Each name carries its index, so the count and the two names below show that children are
    // neither skipped nor put in another order.
    for (int i = 0; i < 300; ++i) root.Add(Dummy("D" + std::to_string(i)));
    auto scene = Read(root);
    ASSERT_EQ(scene->namedObjects.size(), 300u);
    EXPECT_EQ(scene->namedObjects[299]->GetName(), "D299");
    EXPECT_EQ(scene->namedObjects[150]->GetName(), "D150");
}

}  // namespace
