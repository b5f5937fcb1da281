// kyrel-mdl4 run on small models the tests write, its output read back chunk by chunk.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "chunk_walker.h"
#include "converter_fixture.h"
#include "mdl4_chunk_writer.h"
#include "resources/png_decoder.h"
#include "support/image_builder.h"

namespace {

// Checks the converter from outside: a test writes a small model, runs the tool on it and compares
// the chunks, messages and picture files that come out with values worked out by hand. The helpers
// turn walked chunks into plain records, and read each payload strictly in order, since a field
// can only be reached by reading those before it. Records and track sets point into the walked
// tree, so a test keeps its root alive to the end. One test drives the chunk writer directly,
// without the tool, and so pins down the byte layout the others rely on.
constexpr float kDegrees = 3.14159265f / 180.0f;

struct Vec3 {
    float x, y, z;
};

// The declarators are evaluated from left to right, so x, y and z come off the payload in that
// order. As arguments of a function call the three reads would have no fixed order.
Vec3 ReadVec3(PayloadReader& reader) {
    float x = reader.Float(), y = reader.Float(), z = reader.Float();
    return {x, y, z};
}

// The fields of one mesh chunk and of the geometry chunks below it.
struct MeshRecord {
    std::string name, parent, material;
    Vec3 pivot{}, low{}, high{};
    std::vector<Vec3> positions;
    std::vector<uint16_t> faces;
    // Only the counts are kept; ReadMesh reads through the values to check the payload size.
    uint32_t normals = 0, uvs = 0, colours = 0;
    // Points into the walked tree, for tests that look at further children such as track sets and
    // bones.
    const WalkedChunk* chunk = nullptr;
};

// Reads the mesh's own payload first, then each geometry child, and expects both to be used up to
// the last byte. A field added to the format therefore shows up here as a failure.
MeshRecord ReadMesh(const WalkedChunk& chunk) {
    MeshRecord mesh;
    mesh.chunk = &chunk;
    PayloadReader reader(chunk.payload);
    mesh.name = reader.String();
    mesh.parent = reader.String();
    mesh.material = reader.String();
    mesh.pivot = ReadVec3(reader);
    mesh.low = ReadVec3(reader);
    mesh.high = ReadVec3(reader);
    EXPECT_TRUE(reader.AtEnd());
    for (const WalkedChunk& child : chunk.children) {
        PayloadReader data(child.payload);
        // These two kinds begin with a string, so no count is taken from them. For other ids the
        // switch does not know, the number read here is simply dropped.
        uint32_t count = child.id == Mdl4Chunk::kUserProperties || child.id == Mdl4Chunk::kTrackSet ? 0 : data.U32();
        switch (child.id) {
            case Mdl4Chunk::kVertexPositions:
                for (uint32_t index = 0; index < count; ++index) mesh.positions.push_back(ReadVec3(data));
                break;
            case Mdl4Chunk::kFaces:
                // Three 16-bit indices a triangle: two triangles make a payload of 4 + 2 * 6 = 16
                // bytes.
                for (uint32_t index = 0; index < count * 3; ++index) mesh.faces.push_back(data.U16());
                break;
            // The floats are read only to move the reader on. Four normals must fill exactly 4 + 4
            // * 12 = 52 bytes to pass the check below the switch.
            case Mdl4Chunk::kVertexNormals: mesh.normals = count; for (uint32_t i = 0; i < count * 3; ++i) data.Float(); break;
            case Mdl4Chunk::kTextureCoordinates: mesh.uvs = count; for (uint32_t i = 0; i < count * 2; ++i) data.Float(); break;
            case Mdl4Chunk::kVertexColours: mesh.colours = count; for (uint32_t i = 0; i < count; ++i) data.U32(); break;
            // Inside the switch, continue goes on with the next child and so skips the AtEnd
            // check, which would fail for a chunk that was not read through.
            default: continue;
        }
        EXPECT_TRUE(data.AtEnd()) << std::hex << child.id;
    }
    return mesh;
}

// Keeps the order of the file, which the test of numbered pieces compares name by name.
std::vector<MeshRecord> ReadMeshes(const WalkedChunk& root) {
    std::vector<MeshRecord> meshes;
    for (const WalkedChunk* chunk : FindChunks(root, Mdl4Chunk::kMesh)) meshes.push_back(ReadMesh(*chunk));
    return meshes;
}

// Keys of a track set: frame and the first values of each key.
struct Key {
    uint32_t frame;
    // As many floats as the caller of ReadKeys asks for: 3 for a position, 6 for a rotation.
    std::vector<float> values;
};

// A missing chunk gives an empty list, so callers assert the number of keys before they index.
// Each key is a frame number and valueCount floats: 31 position keys take 4 + 31 * 16 = 500 bytes.
std::vector<Key> ReadKeys(const WalkedChunk& trackSet, uint32_t id, int valueCount) {
    std::vector<Key> keys;
    const WalkedChunk* chunk = FindChild(trackSet, id);
    if (!chunk) return keys;
    PayloadReader reader(chunk->payload);
    uint32_t count = reader.U32();
    for (uint32_t index = 0; index < count; ++index) {
        Key key{reader.U32(), {}};
        for (int value = 0; value < valueCount; ++value) key.values.push_back(reader.Float());
        keys.push_back(key);
    }
    // Also catches a wrong valueCount, which would leave bytes over or run past the end.
    EXPECT_TRUE(reader.AtEnd());
    return keys;
}

// The track set named name below chunk, if any.
const WalkedChunk* TrackSet(const WalkedChunk& chunk, const std::string& name) {
    for (const WalkedChunk& child : chunk.children) {
        if (child.id != Mdl4Chunk::kTrackSet) continue;
        PayloadReader reader(child.payload);
        // The name is the first field of a track set, so the rest of the payload can stay unread.
        if (reader.String() == name) return &child;
    }
    return nullptr;
}

}  // namespace

// Writes payload both before and after child chunks, at two depths, and expects the finished bytes
// to hold it behind the children in either case.
TEST(Mdl4ChunkWriterTest, PayloadFollowsChildrenAndSizesAreFilledIn) {
    CMdl4ChunkWriter writer;
    writer.BeginChunk(Mdl4Chunk::kRoot);
    // Written before any child has begun, yet it has to end up as the last four bytes of the file.
    writer.WriteU32(7);
    writer.BeginChunk(Mdl4Chunk::kDummy);
    writer.BeginChunk(Mdl4Chunk::kUserProperties);
    writer.WriteString("a = 1");
    writer.EndChunk();
    writer.WriteString("Child");  // payload written after a child still lands after the children
    writer.WriteU8(9);
    writer.EndChunk();
    // A chunk with neither payload nor children still takes its 16-byte header.
    writer.BeginChunk(Mdl4Chunk::kFaces);
    writer.EndChunk();
    writer.EndChunk();

    const std::vector<uint8_t>& bytes = writer.Bytes();
    WalkedChunk root;
    ASSERT_TRUE(WalkMdl4(bytes, root));
    // The 7 written as a 32-bit value, lowest byte first.
    EXPECT_EQ(root.payload, (std::vector<uint8_t>{7, 0, 0, 0}));
    // An ASSERT, because the lines below index the children and must not run if the count is
    // wrong.
    ASSERT_EQ(root.children.size(), 2u);
    const WalkedChunk& dummy = root.children[0];
    EXPECT_EQ(dummy.id, Mdl4Chunk::kDummy);
    PayloadReader reader(dummy.payload);
    EXPECT_EQ(reader.String(), "Child");
    EXPECT_EQ(reader.U8(), 9);
    EXPECT_TRUE(reader.AtEnd());
    ASSERT_EQ(dummy.children.size(), 1u);
    // The temporary reader refers to a payload inside root, and String returns its own copy of the
    // text.
    EXPECT_EQ(PayloadReader(dummy.children[0].payload).String(), "a = 1");
    EXPECT_EQ(root.children[1].id, Mdl4Chunk::kFaces);
    EXPECT_TRUE(root.children[1].payload.empty());
    // header (8) + root header (16) + dummy (16 + 16 + 9 child + 10 payload) + faces (16) + root payload (4)
    EXPECT_EQ(bytes.size(), 8u + 16 + (16 + 25 + 10) + 16 + 4);
}

// The texture file is never written: with --no-textures the material must keep the relative path
// from the MTL file unchanged.
TEST_F(ConverterTest, ObjMeshKeepsItsNameMaterialAndRelativeTexture) {
    Write("box.mtl", kWoodBoxMtl);
    Write("box.obj", kWoodBoxObj);
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("box.obj", root, "--quiet --no-textures"));
    EXPECT_EQ(m_run.out, "") << "--quiet leaves the terminal alone";

    std::vector<MeshRecord> meshes = ReadMeshes(root);
    ASSERT_EQ(meshes.size(), 1u);
    const MeshRecord& box = meshes[0];
    EXPECT_EQ(box.name, "Box.NoCull");
    EXPECT_EQ(box.parent, "");
    EXPECT_EQ(box.material, "Wood");
    EXPECT_EQ(box.positions.size(), 4u);
    EXPECT_EQ(box.normals, 4u);
    EXPECT_EQ(box.uvs, 4u);
    EXPECT_EQ(box.colours, 4u);
    ASSERT_EQ(box.faces.size(), 6u);  // the quad, triangulated
    // Checked against the positions of the same mesh, since indices count from zero within each
    // mesh chunk.
    for (uint16_t index : box.faces) EXPECT_LT(index, box.positions.size());
    // Comparing the extent rather than the corners leaves open where the converter puts the pivot.
    EXPECT_FLOAT_EQ(box.high.x - box.low.x, 2.0f);
    EXPECT_FLOAT_EQ(box.high.y - box.low.y, 1.0f);

    std::vector<const WalkedChunk*> materials = FindChunks(root, Mdl4Chunk::kMaterial);
    ASSERT_EQ(materials.size(), 1u);
    PayloadReader material(materials[0]->payload);
    EXPECT_EQ(material.String(), "Wood");
    // The colours lie in the order diffuse, emissive, specular, unlike in the MTL file, which
    // gives Kd and then Ks. It has no emissive colour, hence the zero expected below.
    Vec3 diffuse = ReadVec3(material), emissive = ReadVec3(material), specular = ReadVec3(material);
    EXPECT_FLOAT_EQ(diffuse.x, 0.5f);
    EXPECT_FLOAT_EQ(diffuse.y, 0.25f);
    EXPECT_FLOAT_EQ(diffuse.z, 1.0f);
    EXPECT_FLOAT_EQ(emissive.x, 0.0f);
    EXPECT_FLOAT_EQ(specular.z, 0.3f);
    EXPECT_EQ(material.U8(), 0);  // wireframe
    EXPECT_EQ(material.U8(), 0);  // flat
    material.Float();             // specular level
    EXPECT_FLOAT_EQ(material.Float(), 12.0f);
    // The MTL's d 0.5 is stored as a byte: 0.5 * 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(material.U8(), 128);  // half transparent
    // The number of textures, followed by a use and a file name for each.
    ASSERT_EQ(material.U32(), 1u);
    EXPECT_EQ(material.String(), "Diffuse");
    EXPECT_EQ(material.String(), "textures/wood.png");
    EXPECT_TRUE(material.AtEnd());
}

// 67600 vertices are more than 16-bit indices can address, so the mesh must come out in pieces.
// Counting faces shows that none is lost or doubled; summing areas shows that they still join the
// right points.
TEST_F(ConverterTest, MeshPastSixteenBitIndicesIsSplitWithEveryFaceKept) {
    // A grid of 260 x 260 points: 67600 vertices, 2 x 259 x 259 triangles of total area 259 x 259.
    const int side = 260;
    std::ostringstream obj;
    obj << "o Grid.NoCull\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) obj << "v " << x << " " << y << " 0\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // OBJ indices start at 1. The first cell has a = 1, b = 2, c = 261 and d = 262, and is
            // cut along the diagonal from a to d.
            int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
        }
    Write("grid.obj", obj.str());
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("grid.obj", root));
    // The progress line gives the position of the piece and the total, here two pieces.
    EXPECT_NE(m_run.out.find("kyrel-mdl4: mesh 1/2 Grid.NoCull ("), std::string::npos) << m_run.out;

    std::vector<MeshRecord> meshes = ReadMeshes(root);
    ASSERT_GE(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].name, "Grid.NoCull");
    EXPECT_EQ(meshes[1].name, "Grid.NoCull.1") << "later pieces keep the name flags";
    size_t faces = 0;
    double area = 0.0;
    for (const MeshRecord& mesh : meshes) {
        EXPECT_LE(mesh.positions.size(), 65535u);
        EXPECT_EQ(mesh.normals, mesh.positions.size());
        faces += mesh.faces.size() / 3;
        for (size_t face = 0; face + 2 < mesh.faces.size(); face += 3) {
            // An ASSERT, so that a bad index stops the test before it is used on positions just
            // below.
            ASSERT_LT(std::max({mesh.faces[face], mesh.faces[face + 1], mesh.faces[face + 2]}), mesh.positions.size());
            const Vec3& p = mesh.positions[mesh.faces[face]];
            const Vec3& q = mesh.positions[mesh.faces[face + 1]];
            const Vec3& r = mesh.positions[mesh.faces[face + 2]];
            // Half the cross product in the xy plane: (0,0), (1,0), (1,1) give 0.5 * |1 * 1 - 1 *
            // 0| = 0.5. The absolute value makes winding irrelevant, and only differences enter,
            // so each piece may have its own pivot.
            area += 0.5 * std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
        }
    }
    // 2 * 259 * 259 = 134162 triangles.
    EXPECT_EQ(faces, size_t(2 * (side - 1) * (side - 1)));
    // 259 * 259 = 67081 unit cells. The tolerance allows for rounding in the sum.
    EXPECT_NEAR(area, double((side - 1) * (side - 1)), 1e-3);
}

// One animated model covers the node tree, the extras and the keys. The LINEAR sampler has keys at
// 0 and 1 second only, so the frames between them must be computed by the conversion.
TEST_F(ConverterTest, GltfHierarchyNamesMetadataAndKeysResampledAtThirtyFrames) {
    Write("anim.gltf", ArmAnimationGltf());
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("anim.gltf", root));
    EXPECT_EQ(PayloadReader(root.payload).U32(), 30u) << "one second at 30 frames per second";

    std::vector<const WalkedChunk*> dummies = FindChunks(root, Mdl4Chunk::kDummy);
    ASSERT_EQ(dummies.size(), 1u);
    PayloadReader base(dummies[0]->payload);
    EXPECT_EQ(base.String(), "Base");
    // The second string is the parent, empty for a node at the top of the scene.
    EXPECT_EQ(base.String(), "");
    const WalkedChunk* properties = FindChild(*dummies[0], Mdl4Chunk::kUserProperties);
    ASSERT_NE(properties, nullptr);
    std::string text = PayloadReader(properties->payload).String();
    EXPECT_NE(text.find("Speed = 2.5"), std::string::npos) << text;
    // The line break in front shows that the extras share one string, a line for each, with Kind
    // after the first.
    EXPECT_NE(text.find("\r\nKind = pivot"), std::string::npos) << text;
    // Base has no animation of its own, only a moving child, and still gets a track set.
    EXPECT_NE(TrackSet(*dummies[0], "Base"), nullptr) << "the moving branch is tracked from its top";

    std::map<std::string, MeshRecord> meshes;
    // The records are copied, but their chunk pointers lead into root and stay valid after the
    // temporary list is gone.
    for (MeshRecord& mesh : ReadMeshes(root)) meshes[mesh.name] = mesh;
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes["Arm.NoCull"].parent, "Base");
    EXPECT_EQ(meshes["Ground"].parent, "");
    // Ground stands at z = 4 in the model; changing handedness flips the sign of z.
    EXPECT_FLOAT_EQ(meshes["Ground"].pivot.z, -4.0f) << "mirrored into the player's left-handed frame";
    EXPECT_EQ(TrackSet(*meshes["Ground"].chunk, "Ground"), nullptr) << "a still branch stays static";

    const WalkedChunk* arm = TrackSet(*meshes["Arm.NoCull"].chunk, "Arm.NoCull");
    ASSERT_NE(arm, nullptr);
    std::vector<Key> positions = ReadKeys(*arm, Mdl4Chunk::kPositionKeys, 3);
    // Both ends count: frames 0 to 30 make 31 keys.
    ASSERT_EQ(positions.size(), 31u);
    for (uint32_t frame : {0u, 10u, 15u, 30u}) {
        EXPECT_EQ(positions[frame].frame, frame);
        // The arm covers 3 units in 30 frames, so frame 10 is at 1.0 and frame 15 at 1.5. Motion
        // along x is not touched by the mirrored z.
        EXPECT_NEAR(positions[frame].values[0], 3.0f * frame / 30.0f, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(positions[frame].values[1], 0.0f, 1e-6f);
    }
    // A rotation key has six floats after its frame; with another width the end check in ReadKeys
    // would fail.
    std::vector<Key> rotations = ReadKeys(*arm, Mdl4Chunk::kRotationKeys, 6);
    ASSERT_EQ(rotations.size(), 1u) << "a rotation that never changes is one key";
    EXPECT_FLOAT_EQ(rotations[0].values[3], 1.0f);
}

// Camera and light both hang below Rig, which is moved to z = -10. The expected positions contain
// that move, so the chunks store places in the scene, even though they also name the parent.
TEST_F(ConverterTest, ColladaCameraAndSpotLight) {
    Write("scene.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_cameras><camera id="cam" name="cam"><optics><technique_common><perspective>
    <yfov>45</yfov><aspect_ratio>1.5</aspect_ratio><znear>1</znear><zfar>1000</zfar>
  </perspective></technique_common></optics></camera></library_cameras>
  <library_lights><light id="spot" name="spot"><technique_common><spot>
    <color>0.5 1 0.25</color><falloff_angle>40</falloff_angle><falloff_exponent>0</falloff_exponent>
  </spot></technique_common></light></library_lights>
  <library_visual_scenes><visual_scene id="Scene" name="Scene">
    <node id="Rig" name="Rig"><translate>0 0 -10</translate>
      <node id="Cam01" name="Cam01"><instance_camera url="#cam"/></node>
      <node id="DynaSpot" name="DynaSpot"><translate>0 5 0</translate><instance_light url="#spot"/></node>
    </node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>)");
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("scene.dae", root));

    std::vector<const WalkedChunk*> cameras = FindChunks(root, Mdl4Chunk::kCamera);
    ASSERT_EQ(cameras.size(), 1u);
    PayloadReader camera(cameras[0]->payload);
    EXPECT_EQ(camera.String(), "Cam01");
    EXPECT_EQ(camera.String(), "Rig");
    Vec3 eye = ReadVec3(camera);
    // Cam01 has no translation of its own: the 10 is Rig's -10 with z mirrored.
    EXPECT_FLOAT_EQ(eye.z, 10.0f);
    // The player takes the vertical field of view and divides the stored value by 1.3.
    EXPECT_NEAR(camera.Float(), 45.0f * kDegrees * 1.3f, 1e-4f);
    EXPECT_NEAR(camera.Float(), 0.0f, 1e-6f);  // roll
    EXPECT_EQ(camera.String(), "");
    Vec3 target = ReadVec3(camera);
    EXPECT_FLOAT_EQ(target.x, 0.0f);
    // Only the direction is checked, since the camera in the model does not say how far away its
    // target is.
    EXPECT_GT(target.z, eye.z) << "looking down the player's +z, as the model looked down its -z";
    EXPECT_TRUE(camera.AtEnd());

    std::vector<const WalkedChunk*> lights = FindChunks(root, Mdl4Chunk::kLight);
    ASSERT_EQ(lights.size(), 1u);
    PayloadReader light(lights[0]->payload);
    EXPECT_EQ(light.String(), "DynaSpot");
    EXPECT_EQ(light.String(), "Rig");
    // The kind of light: 1 for this spot, where the lamp added by --light in a later test has 0.
    EXPECT_EQ(light.U32(), 1u);
    Vec3 position = ReadVec3(light);
    // The light's own 5 along y, with Rig's mirrored 10 along z checked next.
    EXPECT_FLOAT_EQ(position.y, 5.0f);
    EXPECT_FLOAT_EQ(position.z, 10.0f);
    Vec3 aim = ReadVec3(light);
    EXPECT_GT(aim.z, position.z);
    EXPECT_NEAR(light.Float(), 40.0f * kDegrees, 1e-4f) << "cone angles in radians";
    // Read only to reach the colour that follows it.
    light.Float();
    Vec3 colour = ReadVec3(light);
    EXPECT_FLOAT_EQ(colour.x, 0.5f);
    EXPECT_FLOAT_EQ(colour.y, 1.0f);
    EXPECT_FLOAT_EQ(colour.z, 0.25f);
    EXPECT_FLOAT_EQ(light.Float(), 0.0f);
    EXPECT_TRUE(light.AtEnd());
}

// Three ways to fail: an input that is not there, one in no known format, and a good input with a
// wrong output name. Each must exit with 1, give its reason and leave no output behind.
TEST_F(ConverterTest, UnreadableInputFailsWithTheImportersReason) {
    // The length is given because the text is binary: 22 bytes, and the literal's closing zero as
    // the 23rd.
    Write("garbage.xyz", std::string("\x01\x02not a model at all\xff\xfe", 23));
    Write("box.obj", "o Box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    struct Case {
        std::string arguments, reason;
    };
    const Case cases[] = {
        {Path("missing.obj") + " " + Path("out.kyrelmdl4"), "Unable to open file"},
        {Path("garbage.xyz") + " " + Path("out.kyrelmdl4"), "No suitable reader found"},
        {Path("box.obj") + " " + Path("out.mdl"), "must end in .kyrelmdl4"},
    };
    for (const Case& test : cases) {
        // Calls Convert directly, because ConvertAndWalk expects the run to succeed.
        ToolRun run = Convert(test.arguments);
        EXPECT_EQ(run.status, 1) << test.arguments;
        EXPECT_NE(run.out.find("kyrel-mdl4: "), std::string::npos) << run.out;
        // Looks for a part of the message only, as file names and other words may stand around it.
        EXPECT_NE(run.out.find(test.reason), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(Path("out.kyrelmdl4")));
        EXPECT_FALSE(std::filesystem::exists(Path("out.mdl")));
    }
}

// Checks the bones, their bind matrices and the weights of a minimal skin. Vertices are looked up
// by position, since the converter is free to renumber them.
TEST_F(ConverterTest, GltfSkinBecomesBonesAndWeights) {
    // A triangle on two joints: Root holds vertex 0, Tip (one unit up) vertex 2, and vertex 1 is shared.
    std::string joints("\0\0\0\0\0\1\0\0\1\0\0\0", 12);
    // Positions, joints, weights and inverse bind matrices, in 36 + 12 + 48 + 128 bytes. The
    // matrices are stored column by column, so the last four floats of each are its translation:
    // -1 along y undoes Tip's own move.
    std::string buffer = Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + joints +
                         Floats({1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0}) +
                         Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) +
                         Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    // Guards the byte lengths and offsets spelled out in the JSON against a change to the buffer.
    ASSERT_EQ(buffer.size(), 224u);
    Write("skin.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
 "nodes": [{"name": "Skin", "mesh": 0, "skin": 0}, {"name": "Root", "children": [2]},
           {"name": "Tip", "translation": [0, 1, 0]}],
 "skins": [{"joints": [1, 2], "inverseBindMatrices": 3}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 2}}]}],
 "buffers": [{"byteLength": 224, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 12},
                 {"buffer": 0, "byteOffset": 48, "byteLength": 48}, {"buffer": 0, "byteOffset": 96, "byteLength": 128}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
               {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC4"},
               {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"},
               {"bufferView": 3, "componentType": 5126, "count": 2, "type": "MAT4"}]})");
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("skin.gltf", root));
    std::vector<MeshRecord> meshes = ReadMeshes(root);
    ASSERT_EQ(meshes.size(), 1u);
    const MeshRecord& skin = meshes[0];
    EXPECT_EQ(skin.name, "Skin");

    std::map<std::string, std::string> parents;
    std::map<std::string, std::vector<float>> binds;
    for (const WalkedChunk& child : skin.chunk->children) {
        if (child.id != Mdl4Chunk::kBone) continue;
        PayloadReader bone(child.payload);
        std::string name = bone.String();
        // A bone names its parent right after itself, empty for a bone without one.
        parents[name] = bone.String();
        for (int index = 0; index < 16; ++index) binds[name].push_back(bone.Float());
        EXPECT_TRUE(bone.AtEnd());
        // The model has no animation, yet each bone must come with both kinds of keys.
        EXPECT_NE(FindChild(child, Mdl4Chunk::kBonePositionKeys), nullptr);
        EXPECT_NE(FindChild(child, Mdl4Chunk::kBoneRotationKeys), nullptr);
    }
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents["Root"], "");
    EXPECT_EQ(parents["Tip"], "Root");
    // Row 3, column 1 of four-wide rows is index 3 * 4 + 1 = 13, the move along y. Mirroring z
    // leaves it at -1.
    EXPECT_FLOAT_EQ(binds["Tip"][13], -1.0f) << "bind matrix row by row, translation in the fourth row";

    const WalkedChunk* weightsChunk = FindChild(*skin.chunk, Mdl4Chunk::kSkinWeights);
    ASSERT_NE(weightsChunk, nullptr);
    PayloadReader weights(weightsChunk->payload);
    std::map<std::string, std::vector<std::pair<std::vector<float>, float>>> groups;  // position of vertex, weight
    uint32_t groupCount = weights.U32();
    ASSERT_EQ(groupCount, 2u);
    for (uint32_t group = 0; group < groupCount; ++group) {
        std::string bone = weights.String();
        uint32_t count = weights.U32();
        // These 32 floats stand between the pair count and the pairs. They are not compared, but
        // have to be read for the pairs to line up.
        for (int index = 0; index < 32; ++index) weights.Float();
        for (uint32_t pair = 0; pair < count; ++pair) {
            uint32_t vertex = weights.U32();
            float weight = weights.Float();
            ASSERT_LT(vertex, skin.positions.size());
            const Vec3& p = skin.positions[vertex];
            // Positions are stored relative to the pivot; adding it gives back the coordinates of
            // the model, by which weightAt searches.
            groups[bone].push_back({{p.x + skin.pivot.x, p.y + skin.pivot.y}, weight});
        }
    }
    EXPECT_TRUE(weights.AtEnd());
    // Compares positions exactly and gives 0 where the bone has no pair for the point, so a
    // missing pair and a stored weight of 0 count as the same.
    auto weightAt = [&](const std::string& bone, float x, float y) {
        for (const auto& [position, weight] : groups[bone])
            if (position[0] == x && position[1] == y) return weight;
        return 0.0f;
    };
    EXPECT_FLOAT_EQ(weightAt("Root", 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(weightAt("Root", 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(weightAt("Tip", 1, 0), 0.5f);
    // Vertex 2 has its full weight in the first slot, whose joint number is 1, and that is Tip.
    EXPECT_FLOAT_EQ(weightAt("Tip", 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(weightAt("Tip", 0, 0), 0.0f);
}

// An object of several materials is one object in pieces: "Box", "Box.1", named without a word. A piece
// whose name another object has is a real clash, and is told.
TEST_F(ConverterTest, PiecesOfOneObjectAreNumberedSilently) {
    Write("two.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\n");
    // OBJ numbers vertices through the whole file, so Lid starts at 5 and Lid.1 at 8. Box and Lid
    // each use two materials and so fall into two pieces.
    Write("two.obj",
          "mtllib two.mtl\no Box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl Red\nf 1 2 3\nusemtl Blue\nf 2 4 3\n"
          "o Lid\nv 5 0 0\nv 6 0 0\nv 5 1 0\nusemtl Red\nf 5 6 7\nusemtl Blue\nf 5 6 7\n"
          "o Lid.1\nv 8 0 0\nv 9 0 0\nv 8 1 0\nf 8 9 10\n");
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("two.obj", root));
    std::vector<std::string> names;
    for (const MeshRecord& mesh : ReadMeshes(root)) names.push_back(mesh.name);
    // The second piece of Lid would be Lid.1, but a later object has that name. The object keeps
    // it and the piece becomes Lid.1#2, in its place after Lid.
    EXPECT_EQ(names, (std::vector<std::string>{"Box", "Box.1", "Lid", "Lid.1#2", "Lid.1"}));
    // Warnings put names in quotes, so an opening quote before Box would mean that its pieces were
    // reported.
    EXPECT_EQ(m_run.out.find("\"Box"), std::string::npos) << m_run.out;
    EXPECT_NE(m_run.out.find("warning: two objects named \"Lid.1\""), std::string::npos) << m_run.out;
}

// What the converter refuses, it says why.
TEST_F(ConverterTest, RefusalsGiveTheirReason) {
    // Three points joined by an l line and no face, so there is nothing to triangulate.
    Write("lines.obj", "o Wire\nv 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    Write("box.obj", "o Box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    struct Case {
        std::string arguments, reason;
    } cases[] = {
        {Path("lines.obj") + " " + Path("out.kyrelmdl4"),
         "lines.obj: it holds only lines or points, and the player draws triangles"},
        {Path("box.obj") + " " + Path("missing/out.kyrelmdl4"),
         "cannot write " + Path("missing/out.kyrelmdl4") + ": No such file or directory"},
    };
    for (const Case& test : cases) {
        // Even with --quiet, the reason for a refusal must be printed.
        ToolRun run = Convert("--quiet " + test.arguments);
        EXPECT_EQ(run.status, 1) << test.arguments;
        EXPECT_NE(run.out.find(test.reason), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(Path("out.kyrelmdl4")));
    }
}

// --up z stands a model made with z up upright, --scale sizes it, --camera frames what results and
// --light lights it from over the camera's shoulder.
TEST_F(ConverterTest, AddedCameraAndLightFrameTheUprightSizedModel) {
    // A triangle 1 wide and 2 high along z. Turned upright and doubled, it spans 0 to 2 in x and 0
    // to 4 in y, and lies flat at z = 0.
    Write("post.obj", "o Post\nv 0 0 0\nv 1 0 0\nv 0 0 2\nf 1 2 3\n");
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("post.obj", root, "--camera --light --up z --scale 2"));
    std::vector<MeshRecord> meshes = ReadMeshes(root);
    ASSERT_EQ(meshes.size(), 1u);
    float top = 0.0f, depth = 0.0f;
    for (const Vec3& p : meshes[0].positions) {
        // The pivot is added so that the height is measured in the scene and not within the mesh.
        top = std::max(top, p.y + meshes[0].pivot.y);
        depth = std::max(depth, std::fabs(p.z + meshes[0].pivot.z));
    }
    EXPECT_FLOAT_EQ(top, 4.0f) << "two units along z stand four units high";
    EXPECT_NEAR(depth, 0.0f, 1e-5f);

    std::vector<const WalkedChunk*> cameras = FindChunks(root, Mdl4Chunk::kCamera);
    ASSERT_EQ(cameras.size(), 1u);
    PayloadReader camera(cameras[0]->payload);
    EXPECT_EQ(camera.String(), "Framing");
    camera.String();
    Vec3 eye = ReadVec3(camera);
    // Undoes the factor of 1.3 stored in the chunk, to get the angle the player really uses.
    float fov = camera.Float() / 1.3f;
    camera.Float();
    camera.String();
    Vec3 target = ReadVec3(camera);
    // The camera aims at the middle of the box: half of 2 across and half of 4 up.
    EXPECT_FLOAT_EQ(target.x, 1.0f);
    EXPECT_FLOAT_EQ(target.y, 2.0f);
    EXPECT_NEAR(target.z, 0.0f, 1e-5f);
    // The sphere round the box (radius sqrt(5)) fits in the view from where the eye stands.
    float distance = std::sqrt((eye.x - 1) * (eye.x - 1) + (eye.y - 2) * (eye.y - 2) + eye.z * eye.z);
    // The arcsine is half the angle the sphere takes up, seen from the eye. It must fill more than
    // 0.8 of the half view, so that the model is not framed too small, and less than all of it, so
    // that it fits.
    EXPECT_GT(std::asin(std::sqrt(5.0f) / distance), 0.8f * fov / 2);
    EXPECT_LT(std::asin(std::sqrt(5.0f) / distance), fov / 2);
    EXPECT_LT(eye.z, 0.0f) << "in front, as the player looks down +z";

    std::vector<const WalkedChunk*> lights = FindChunks(root, Mdl4Chunk::kLight);
    ASSERT_EQ(lights.size(), 1u);
    PayloadReader light(lights[0]->payload);
    EXPECT_EQ(light.String(), "DynaLight") << "a dynamic light, so that it lights the meshes";
    light.String();
    // Here the kind is 0, against 1 for the spot light of the Collada scene.
    EXPECT_EQ(light.U32(), 0u);
    Vec3 lamp = ReadVec3(light);
    EXPECT_GT(lamp.y, eye.y);

    // An axis that is not accepted, then scales that are zero, negative, not a number and left
    // out. In the last case the path of the model stands where the number should be.
    for (const char* refused : {"--up x", "--scale 0", "--scale -2", "--scale wide", "--scale"}) {
        ToolRun run = Convert(std::string(refused) + " " + Path("post.obj") + " " + Path("refused.kyrelmdl4"));
        EXPECT_EQ(run.status, 1) << refused;
        EXPECT_NE(run.out.find("kyrel-mdl4: "), std::string::npos) << refused << "\n" << run.out;
        EXPECT_FALSE(std::filesystem::exists(Path("refused.kyrelmdl4"))) << refused;
    }
}

// Every texture the model reaches is written beside the scene as a picture the player reads whole: a TGA
// of 3 x 5 becomes a 4 x 4 PNG, a paletted PCX a PNG of its own colours, a PNG named with Windows folders
// and capitals is copied as it is; a texture that is nowhere or cut short is left out, with its material named.
TEST_F(ConverterTest, TexturesAreMadeReadyBesideTheScene) {
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 5, 0, 24, 0};
    // 15 pixels of one colour for the 3 x 5 picture. As they are all alike, resizing to 4 x 4 must
    // keep the colour, and any pixel can be checked.
    for (int pixel = 0; pixel < 15; ++pixel) tga += std::string{char(40), char(80), char(120)};
    Write("bark.tga", tga);
    // Three green pixels and one reddish one, so that a wrong palette entry or a wrong pixel order
    // would show.
    const std::vector<unsigned char> leafRgb = {0, 200, 0, 0, 200, 0, 250, 10, 5, 0, 200, 0};
    const std::vector<unsigned char> leaf = BuildPcx(2, 2, leafRgb, true);
    Write("leaf.pcx", std::string(leaf.begin(), leaf.end()));
    // Keeps only the first 130 bytes, so the palette at the end of the file is missing.
    Write("torn.pcx", std::string(leaf.begin(), leaf.begin() + 130));
    std::vector<unsigned char> png = BuildPng(8, 8, PngLayout{2, 8});
    Write("textures/Stone.PNG", std::string(png.begin(), png.end()));
    // The doubled backslash puts a single one into the file, as a path written on Windows has it.
    // No test file is named gone.gif.
    Write("trunk.mtl", "newmtl Bark\nmap_Kd bark.tga\nnewmtl Stone\nmap_Kd textures\\Stone.PNG\n"
                       "newmtl Moss\nmap_Kd gone.gif\nnewmtl Leaf\nmap_Kd leaf.pcx\nnewmtl Torn\nmap_Kd torn.pcx\n");
    // One face for each of the five materials, so that the mesh uses them all.
    Write("trunk.obj", "mtllib trunk.mtl\no Trunk\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\n"
                       "usemtl Bark\nf 1/1 2/1 3/1\nusemtl Stone\nf 2/1 4/1 3/1\nusemtl Moss\nf 1/1 4/1 3/1\n"
                       "usemtl Leaf\nf 1/1 2/1 4/1\nusemtl Torn\nf 3/1 2/1 4/1\n");
    WalkedChunk root;
    ASSERT_TRUE(ConvertAndWalk("trunk.obj", root));
    std::map<std::string, std::string> maps;
    for (const WalkedChunk* chunk : FindChunks(root, Mdl4Chunk::kMaterial)) {
        PayloadReader material(chunk->payload);
        std::string name = material.String();
        // Nine floats are the three colours. These skips follow the material layout checked field
        // by field in the OBJ test, and must change along with it.
        for (int skip = 0; skip < 9; ++skip) material.Float();
        material.U8();
        material.U8();
        material.Float();
        material.Float();
        material.U8();
        uint32_t count = material.U32();
        for (uint32_t index = 0; index < count; ++index) {
            material.String();
            maps[name] = material.String();
        }
    }
    EXPECT_EQ(maps["Bark"], "bark.png");
    // The folder is dropped and the capitals are lowered, as the file now lies beside the scene.
    EXPECT_EQ(maps["Stone"], "stone.png");
    EXPECT_EQ(maps["Leaf"], "leaf.png");
    // Uses count, because operator[] would insert an empty entry and return it.
    EXPECT_EQ(maps.count("Moss"), 0u);
    EXPECT_EQ(maps.count("Torn"), 0u);
    EXPECT_NE(m_run.out.find("warning: material \"Moss\": texture \"gone.gif\" is left out"), std::string::npos)
        << m_run.out;
    EXPECT_NE(m_run.out.find("warning: material \"Torn\": texture \"torn.pcx\" is left out: the picture cannot be "
                             "decoded (the PCX picture has no 256-colour palette at its end)"),
              std::string::npos)
        << m_run.out;
    // Bark, Stone and Leaf; the two textures left out do not count.
    EXPECT_NE(m_run.out.find("3 textures written beside it"), std::string::npos) << m_run.out;
    struct Picture {
        const char* file;
        int width, height;
    } pictures[] = {{"bark.png", 4, 4}, {"stone.png", 8, 8}, {"leaf.png", 2, 2}};
    for (const Picture& picture : pictures) {
        // Start at zero, so that sizes the decoder did not fill in cannot match.
        int width = 0, height = 0;
        CPngDecoder(false).PngInfo(Path(picture.file), width, height);
        EXPECT_EQ(width, picture.width) << picture.file;
        EXPECT_EQ(height, picture.height) << picture.file;
    }
    // Three bytes a pixel without padding: 4 * 4 * 3 = 48.
    std::vector<unsigned char> pixels(4 * 4 * 3);
    CPngDecoder(false).PngRead(Path("bark.png"), pixels.data(), pixels.size());
    // The TGA holds 40, 80, 120 for each pixel with blue first, so in the PNG's order red is 120
    // and blue 40.
    EXPECT_EQ(int(pixels[0]), 120) << "red, as the TGA's blue-green-red bytes said";
    EXPECT_EQ(int(pixels[2]), 40);
    std::vector<unsigned char> leafPixels(2 * 2 * 3);
    CPngDecoder(false).PngRead(Path("leaf.png"), leafPixels.data(), leafPixels.size());
    // All twelve bytes are compared, which covers the order of rows and pixels as well as the
    // colours.
    EXPECT_EQ(leafPixels, leafRgb) << "the PCX's palette colours";
}
