// Scenes after loading: name flags and user-property switches, materials, tracks and parents by name,
// particle streams, morph and level-of-detail sets, uploads, look-ups and the statistics.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/device_objects.h"
#include "render/texture.h"
#include "scene/object_flags.h"
#include "scene_fixture.h"

using namespace mdl4;

namespace {

// Builds small scenes in memory, loads them on the recording device and compares what the loader
// made of them with values worked out by hand. The fixture serves the bytes of each scene under a
// file name, so a test that loads several scenes gives each its own name. Results are read from
// the scene's lists and objects, from locked vertex and index buffers and from the captured log,
// while loads that must fail are judged by their exact message. The geometry tests work out the
// expected vertices by a second, plain route, one vertex at a time, and compare them byte for byte
// with the built ones. Lists of meshes are turned into names so that their order can be compared
// as well.
std::vector<std::string> Names(const std::vector<CMeshe*>& meshes) {
    std::vector<std::string> names;
    for (const CMeshe* meshe : meshes) names.push_back(meshe->GetName());
    return names;
}

// The rows pin down which spellings count: "nocull" and "NoCull" switch the flag on as a property,
// while "NOCULL" does not, either as a property or as a name suffix.
TEST_F(SceneTest, NameFlagsAndUserPropertySwitches) {
    struct Case {
        const char* name;
        const char* properties;
        // Every bit in set must be on and every bit in clear must be off. Flags in neither mask
        // are not looked at, so a row names only what it is about.
        uint32_t set, clear;
        bool batchable;
    } cases[] = {
        {"Box.AlphaMap", "", kFlagAlphaMap | kFlagAlpha | kFlagDrawn | kFlagMovedToEnd, 0, true},
        {"Box", "nocull = 1", kFlagNoCull, 0, true},
        {"Box", "NoCull=1", kFlagNoCull, 0, true},
        {"Box", "NOCULL=1", 0, kFlagNoCull, true},
        {"Box.NOCULL", "", 0, kFlagNoCull, true},
        {"Box.nocull", "", kFlagNoCull, 0, true},
        {"Box.EnvMap", "", kFlagEnvMap, 0, false},  // only a matched material can lack its second texture
        {"Box.CastShadow", "", kFlagDrawn, 0, false},
        {"Box.Sprite.Hide", "", kFlagSprite | kFlagHide, 0, false},
        {"Box.Floor.Ray.Wire", "", kFlagFloor | kFlagRay | kFlagWire, kFlagAlpha, true},
        {"Box", "Normals = 1\r\nflat=1", kFlagNormals | kFlagFlat, 0, false},
    };
    for (const Case& c : cases) {
        Mdl4Chunk meshe = CubeMeshe(c.name);
        // A row with empty properties gets no property chunk at all, rather than an empty one.
        if (*c.properties) meshe.Add(UserProperties(c.properties));
        // The distance of the row from the start of the table makes the file name, so row 2 is
        // served as "flags2.kyrelmdl4".
        auto scene = Load(Root(1).Add(meshe), std::string("flags") + std::to_string(&c - cases) + ".kyrelmdl4");
        CMeshe* loaded = scene->meshes.at(0);
        EXPECT_EQ(loaded->GetFlags() & c.set, c.set) << c.name << " " << c.properties;
        EXPECT_EQ(loaded->GetFlags() & c.clear, 0u) << c.name << " " << c.properties;
        EXPECT_EQ(loaded->batchable, c.batchable) << c.name;
        // A cube has 12 faces of three indices, hence 36 for a mesh that keeps its copy.
        EXPECT_EQ(loaded->indices.size(), c.batchable ? 0u : 36u) << "only meshes that keep a CPU copy keep indices";
    }
}

// Each value asked for on A differs from the default seen on B (3 against 1, 1 against 2, 0
// against 1), so a property that was ignored would show. B gives only an operation with an unknown
// text, and its two arguments are left out.
TEST_F(SceneTest, AlphaStageFromUserProperties) {
    Mdl4Chunk root = Root(1);
    root.Add(CubeMeshe("A").Add(UserProperties("AlphaOp = Add\r\nAlphaArg1 = Texture\r\nAlphaArg2 = Previous")));
    root.Add(CubeMeshe("B").Add(UserProperties("AlphaOp = Bogus")));
    auto scene = Load(root);
    CMeshe* a = scene->FindMeshe("A");
    EXPECT_EQ(a->alphaOp, 3);
    EXPECT_EQ(a->alphaArg1, 1);
    EXPECT_EQ(a->alphaArg2, 0);
    CMeshe* b = scene->FindMeshe("B");
    EXPECT_EQ(b->alphaOp, 1) << "an unknown text leaves the default";
    EXPECT_EQ(b->alphaArg1, 2);
    EXPECT_EQ(b->alphaArg2, 1);
}

TEST_F(SceneTest, MaterialsMatchSortAndMoveBlendedMeshesLast) {
    Mdl4Chunk root = Root(1);
    // Two unused materials stand next to each other, so a removal that stepped over the entry
    // after the one it took out would leave Unused2 behind.
    root.Add(Material("Unused1"));
    root.Add(Material("Unused2"));
    root.Add(Material("Glass", {{"diffuse", "glass.png"}}, 51));
    root.Add(Material("Stone"));
    root.Add(CubeMeshe("A1.Alpha", {}, "Glass"));
    root.Add(CubeMeshe("A2.Alpha", {}, "Stone"));
    root.Add(CubeMeshe("A3.SrcAlpha", {}, "Glass"));
    root.Add(CubeMeshe("Wall", {}, "Stone"));
    // Asks for an environment map with a material that has a single texture. The load goes on with
    // a warning and takes the flag off again.
    root.Add(CubeMeshe("Window.EnvMap", {}, "Glass"));
    root.Add(CubeMeshe("Floor", {}, "Glass"));
    auto scene = Load(root);

    EXPECT_TRUE(Logged("*** Warning !!! Removing unused material [Unused1] !! ***"));
    EXPECT_TRUE(Logged("*** Warning !!! Removing unused material [Unused2] !! ***"));
    ASSERT_EQ(scene->materials.size(), 2u);
    EXPECT_EQ(scene->FindMaterial("Unused2"), nullptr);
    // Sorted by material (Glass, then Stone), then the blended ones moved last in that order.
    EXPECT_EQ(Names(scene->meshes),
              (std::vector<std::string>{"Window.EnvMap", "Floor", "Wall", "A1.Alpha", "A3.SrcAlpha", "A2.Alpha"}));
    EXPECT_EQ(scene->FindMeshe("Wall")->material, scene->FindMaterial("Stone"));
    EXPECT_TRUE(Logged("Warning : Meshe [Window.EnvMap] has flag EnvMap but material [Glass] do not have at least 2 "
                       "textures."));
    // Window's vertices can be read from its CPU copy because an EnvMap mesh is not batchable,
    // even after it has lost the flag. Floor is batchable, so its alpha is read from the buffer.
    CMeshe* window = scene->FindMeshe("Window.EnvMap");
    EXPECT_FALSE(window->HasFlags(kFlagEnvMap));
    // Vertex alpha is 255 - transparency (51): the copy kept for drawing and the uploaded buffer agree.
    EXPECT_EQ(window->sourceVertices[0].diffuse >> 24, 204u);
    CMeshe* floor = scene->FindMeshe("Floor");
    auto* vertices = static_cast<const RenderVertex*>(floor->GetVertexBuffer()->Lock());
    EXPECT_EQ(vertices[0].diffuse >> 24, 204u);
    // A3.SrcAlpha moves to the end like the Alpha meshes but is not among blendedMeshes. Two of
    // the six meshes are there, and the other four make up plainMeshes.
    EXPECT_EQ(Names(scene->blendedMeshes), (std::vector<std::string>{"A1.Alpha", "A2.Alpha"}));
    EXPECT_TRUE(scene->FindMeshe("A3.SrcAlpha")->HasFlags(kFlagMovedToEnd));
    EXPECT_EQ(scene->plainMeshes.size(), 4u);
}

// Links are made by name after reading: objects to parents, and track sets to objects, to camera
// targets and to light targets.
TEST_F(SceneTest, TracksAndParentsByName) {
    Mdl4Chunk root = Root(100);
    // The child comes first: its parent is matched once everything is read.
    root.Add(CubeMeshe("Hand", {3, 0, 0}).Add(UserProperties("x=1")));
    // Has a position and a parent but no geometry, so it can take part in the hierarchy without
    // changing the scene's box.
    Mdl4Chunk arm = Meshe("Arm", "Body", "", {2, 0, 0});
    root.Add(arm);
    root.Add(Dummy("Body", "", {1, 0, 0}));
    root.Add(Camera("Cam01", "", {0, 0, -5}, 1.0f, 0.0f, "Body", {0, 0, 0}));
    root.Add(Camera("Cam02", "", {0, 0, -5}, 1.0f, 0.0f, "", {0, 0, 0}));
    root.Add(Light("DynaLamp", "", false, {1, 2, 3}));
    root.Add(TrackSet("ARM").Add(Keys(mdl4id::kPositionKeys, {{0, {2, 0, 0}}})));
    root.Add(TrackSet("cam01.TARGET").Add(Keys(mdl4id::kPositionKeys, {{0, {0, 1, 0}}})));
    // "cible" is accepted for a camera's target as well as "target". This set holds no keys and is
    // attached all the same.
    root.Add(TrackSet("Cam02.cible"));
    root.Add(TrackSet("dynalamp"));
    root.Add(TrackSet("DynaLamp.Target"));
    auto scene = Load(root);

    C3DObjectAnim* body = scene->FindObject("Body");
    CMeshe* armMeshe = scene->FindMeshe("Arm");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(armMeshe->GetParent(), body);
    // trackSets keeps the order of the file, so the indices 0 to 4 used below follow the order in
    // which the sets were added above.
    EXPECT_EQ(armMeshe->GetTracks(), scene->trackSets[0]) << "track names compare without case";
    CCamera* cam01 = scene->GetCamera("Cam01");
    EXPECT_EQ(cam01->target->GetTracks(), scene->trackSets[1]);
    EXPECT_EQ(cam01->target->GetParent(), body);
    EXPECT_EQ(scene->GetCamera("Cam02")->target->GetTracks(), scene->trackSets[2]);
    CLight* lamp = scene->FindLight("DynaLamp");
    EXPECT_EQ(lamp->GetTracks(), scene->trackSets[3]);
    // A light holds its target's tracks itself, while a camera has a target object with tracks and
    // a parent of its own.
    EXPECT_EQ(lamp->targetTracks, scene->trackSets[4]);
    EXPECT_EQ(scene->FindObject("DynaLamp"), lamp) << "dynamic lights join the named objects";
    EXPECT_EQ(scene->dynamicLights.size(), 1u);

    // The animated arm is held relative to its parent, and its parent becomes animated with it.
    EXPECT_EQ(ToVector3(armMeshe->staticPosition), Vector3(1, 0, 0));
    // Membership is tested by address, so the list has to hold the same objects that the look-ups
    // return.
    auto animated = [&](const C3DObjectAnim* object) {
        return std::find(scene->animatedObjects.begin(), scene->animatedObjects.end(), object) != scene->animatedObjects.end();
    };
    EXPECT_TRUE(animated(armMeshe));
    EXPECT_TRUE(animated(body));
    EXPECT_FALSE(animated(cam01)) << "cameras are animated by the draw, not the object update";
    // Arm is missing here because its tracks put it among the animated objects, so Hand is the one
    // mesh left.
    EXPECT_EQ(Names(scene->staticMeshes), (std::vector<std::string>{"Hand"}));
    EXPECT_EQ(ToVector3(scene->FindMeshe("Hand")->currentPosition), Vector3(3, 0, 0));
    // The box is Hand's alone: a cube of half size 1 about x = 3 reaches from 2 to 4.
    EXPECT_EQ(scene->boxMax, Vector3(4, 1, 1));
    EXPECT_EQ(scene->boxMin, Vector3(2, -1, -1));
    EXPECT_EQ(scene->GetCurrentCamera(), cam01) << "the first camera is current";
}

TEST_F(SceneTest, ThreeLevelsOfParentsAndACycle) {
    Mdl4Chunk root = Root(10);
    // Children come before their parents in the file, so no parent exists yet when its name is
    // first read.
    root.Add(Dummy("C", "B", {3, 3, 3}));
    root.Add(Dummy("B", "A", {2, 2, 2}));
    root.Add(Dummy("A", "", {1, 1, 1}));
    root.Add(TrackSet("C"));
    auto scene = Load(root);
    C3DObjectAnim* c = scene->FindObject("C");
    EXPECT_EQ(c->GetParent(), scene->FindObject("B"));
    EXPECT_EQ(c->GetParent()->GetParent(), scene->FindObject("A"));
    EXPECT_EQ(ToVector3(c->staticPosition), Vector3(0, 0, 0)) << "3 minus the sum of its ancestors' 2 and 1";
    // Only C has tracks, yet B and A are in the list too, since an animated object brings in all
    // its ancestors.
    EXPECT_EQ(scene->animatedObjects.size(), 3u);

    // X and Y name each other as parent. The load has to stop with an error, because anything that
    // climbs from child to parent would never reach a root.
    Mdl4Chunk loop = Root(1);
    loop.Add(Dummy("X", "Y"));
    loop.Add(Dummy("Y", "X"));
    Serve("loop.kyrelmdl4", BuildMdl4(loop));
    CScene looped(&m_device);
    try {
        looped.Load("loop.kyrelmdl4");
        // FAIL leaves the test, so the catch below is there for the error from Load.
        FAIL() << "a cycle of parents loaded";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Object [X] of [loop.kyrelmdl4] cannot be the child of [Y]: it would be its own ancestor.");
    }
}

TEST_F(SceneTest, LightMarkersAndParameters) {
    Mdl4Chunk root = Root(1);
    root.Add(Light("Halo01"));
    // The marker is found in the middle of the name and in mixed case. HaloStrength ends up as a
    // number in its own field, while a property the loader does not know stays readable as text.
    root.Add(Light("myDYNAlight01", "", false, {}, {}, 0, 0, {1, 1, 1}, 30).Add(UserProperties("HaloStrength = 4\r\nUnknown = 3")));
    auto scene = Load(root);
    CLight* halo = scene->lights[0];
    CLight* dyna = scene->lights[1];
    EXPECT_TRUE(halo->isHalo);
    EXPECT_FALSE(halo->isDynamic);
    EXPECT_TRUE(dyna->isDynamic);
    EXPECT_EQ(dyna->haloStrength, 4.0f);
    EXPECT_FLOAT_EQ(dyna->attenuation0, 0.4f);
    EXPECT_EQ(dyna->GetUserProperty("Unknown", ""), "3");
    EXPECT_EQ(dyna->range, 1.8446743e19f);
}

// A picture loader that ignores the name it is given and returns one white pixel, three bytes of
// 255, so that the streams get a texture without a file being served.
void OnePixel(const std::string&, std::vector<unsigned char>& pixels, int& width, int& height) {
    pixels.assign(3, 255);
    width = height = 1;
}

// A destination belongs to a source when its name begins with the source's prefix. "Jet" therefore
// matches both "Jet.particlegendest" and "Jet2.particlegendest", and one source yields two
// streams. Smoke has a destination but gives neither a count nor a texture, so it is skipped with
// a warning.
TEST_F(SceneTest, ParticleStreamsPairSourcesWithDestinations) {
    CTexture::RegisterLoader("", OnePixel);
    Mdl4Chunk root = Root(1);
    root.Add(Light("Jet.particlegensrc.c200.mflare", "", false, {1, 0, 0}));
    root.Add(Light("Jet.particlegendest", "", false, {0, 5, 0}));
    root.Add(Light("Jet2.particlegendest", "", false, {0, 9, 0}));
    root.Add(Light("Smoke.particlegensrc"));
    root.Add(Light("Smoke.particlegendest"));
    auto scene = Load(root);
    ASSERT_EQ(scene->particleStreams.size(), 2u);
    for (const ParticleStream& stream : scene->particleStreams) {
        // Both values come from the source's name, ".c200" for the count and ".mflare" for the
        // texture, and are the same in each stream.
        EXPECT_EQ(stream.count, 200);
        EXPECT_EQ(stream.textureName, "flare");
        ASSERT_NE(stream.texture, nullptr);
        EXPECT_EQ(stream.sourcePosition, Vector3(1, 0, 0));
    }
    // The second stream is the one that goes to Jet2, which shows that the streams follow the
    // order of the destinations.
    EXPECT_EQ(scene->particleStreams[1].destinationPosition, Vector3(0, 9, 0));
    EXPECT_TRUE(Logged("Warning : Particle Source [Smoke.particlegensrc] does not contain Particle Count or texture info, skipping."));
}

TEST_F(SceneTest, MorphSetsAndTheirFailures) {
    Mdl4Chunk root = Root(100);
    root.Add(CubeMeshe("Blob.MorphSrc.f0.Loop"));
    // The targets are given in the wrong order: the number after ".c", not the place in the file,
    // decides where each goes in the sequence.
    root.Add(CubeMeshe("Blob.MorphDest.f20.c1"));
    root.Add(CubeMeshe("Blob.MorphDest.f10.c0"));
    // Begins with the same "Blob" but has no morph marker, so it is left out of the set with a
    // warning.
    root.Add(CubeMeshe("Blobby"));
    auto scene = Load(root);
    CMeshe* source = scene->FindMeshe("Blob.MorphSrc.f0.Loop");
    EXPECT_TRUE(source->HasFlags(kFlagMorphSource | kFlagMorphLoop));
    // The sequence starts with the source itself, followed by its two targets.
    ASSERT_EQ(source->morphSequence.size(), 3u);
    EXPECT_EQ(source->morphSequence[1]->GetName(), "Blob.MorphDest.f10.c0");
    // Each shape lasts until the frame before the next one starts: the source until 10 - 1 = 9,
    // the first target until 20 - 1 = 19.
    EXPECT_EQ(source->morphEnd, 9);
    EXPECT_EQ(source->morphSequence[1]->morphEnd, 19);
    EXPECT_FALSE(source->morphSequence[1]->HasFlags(kFlagDrawn)) << "targets are not drawn by themselves";
    EXPECT_EQ(source->workingVertices.size(), 8u);
    EXPECT_TRUE(Logged("**** Warning : found a non-morph object using same PREFIX as an morph object. ignoring."));

    // One vertex against the cube's eight, for the row that needs unequal counts.
    auto small = Meshe("Blob.MorphDest.f10.c0").Add(Positions({{0, 0, 0}}));
    struct Case {
        const char* name;
        Mdl4Chunk root;
        const char* expected;
    } cases[] = {
        {"m1", Root(1).Add(CubeMeshe("Blob.MorphSrc.f0")).Add(small),
         "Morph Meshes [Blob.MorphSrc.f0] and [Blob.MorphDest.f10.c0] must have the same number of vertices (Is 8 and 1)."},
        {"m2", Root(1).Add(CubeMeshe("Blob.MorphSrc.f0")), "Can't find destination morph meshe for [Blob.MorphSrc.f0]."},
        {"m3", Root(1).Add(CubeMeshe("Blob.MorphSrc")), "Error : Could not find start frame for Morph object [Blob.MorphSrc]."},
        {"m4", Root(1).Add(CubeMeshe("Blob.MorphDest.fx.c0")), "Error : Could not find start frame for Morph object [Blob.MorphDest.fx.c0]."},
        {"m5", Root(1).Add(CubeMeshe("Blob.MorphSrc.f0")).Add(CubeMeshe("Blob.MorphDest.f5.c3")),
         "Error : Morph target [Blob.MorphDest.f5.c3] of [Blob.MorphSrc.f0] has index 3; its 1 targets need the indices 0 to 0, once each."},
        {"m6", Root(1).Add(CubeMeshe("Blob.MorphSrc.f0")).Add(CubeMeshe("Blob.MorphDest.f5.c0")).Add(CubeMeshe("Blob.MorphDest.f9.c0")),
         "Error : Morph target [Blob.MorphDest.f9.c0] of [Blob.MorphSrc.f0] has index 0; its 2 targets need the indices 0 to 1, once each."},
    };
    // Each row holds a single mistake and must stop with exactly its own message. With one target
    // only the index 0 is valid, so 3 is refused in m5; in m6 both targets claim 0, which leaves 1
    // without a mesh.
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(BuildMdl4(c.root), std::string(c.name) + ".kyrelmdl4"), c.expected) << c.name;
}

// The number after ".d" orders the levels, nearest first, whatever their order in the file, and
// the root is the first level.
TEST_F(SceneTest, LevelsOfDetailSortByDistance) {
    Mdl4Chunk root = Root(1);
    root.Add(CubeMeshe("Tree.RootLod", {0, 0, 0}));
    root.Add(CubeMeshe("Tree.Lod.d90", {5, 0, 0}));
    root.Add(CubeMeshe("Tree.Lod.d50", {1, 0, 0}));
    // A root without levels is not an error: it gets a warning and stays out of lodRoots.
    root.Add(CubeMeshe("Bush.RootLod"));
    root.Add(TrackSet("Tree.RootLod"));
    auto scene = Load(root);
    CMeshe* tree = scene->FindMeshe("Tree.RootLod");
    ASSERT_EQ(scene->lodRoots.size(), 1u);
    EXPECT_EQ(Names(tree->lodLevels), (std::vector<std::string>{"Tree.RootLod", "Tree.Lod.d50", "Tree.Lod.d90"}));
    CMeshe* far = scene->FindMeshe("Tree.Lod.d90");
    // The level takes over the root's position, and its geometry moves the other way to make up
    // for it. Its cube stood at x = 5 with half size 1, so its box now ends at 5 + 1 = 6.
    EXPECT_EQ(ToVector3(far->staticPosition), Vector3(0, 0, 0));
    EXPECT_EQ(far->boxMax, Vector3(6, 1, 1)) << "expressed about the root's pivot";
    // Only the root was given tracks. Its levels share them, so the mesh moves in the same way
    // whichever level is shown.
    EXPECT_EQ(far->GetTracks(), tree->GetTracks());
    EXPECT_TRUE(Logged("Warning : LOD mesh found with no childs. ignoring"));
    // Here the level's name has no distance, so it cannot be sorted, and the load stops.
    EXPECT_EQ(LoadError(BuildMdl4(Root(1).Add(CubeMeshe("Rock.RootLod")).Add(CubeMeshe("Rock.Lod")))),
              "Cannot find LOD level for meshe [Rock.Lod]");
}

// One geometry chunk of a mesh: its kind and how many entries it holds (taken from the start of the
// arrays below; positions from `start`).
struct GeometryStep {
    uint32_t id;
    int count;
    // Read for positions only; the other kinds take their entries from the front of the shared
    // arrays.
    float start = 3.0f;
};

// Feeds both sides of the comparison: Chunk gives what is written to the file, Vertices what must
// come out of it. There are 11 normals and texture coordinates but only 7 colours, and a step's
// count is not checked against them, so a larger count would read past the end of the array.
struct GeometryArrays {
    std::vector<Float3> normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> colors;

    GeometryArrays() {
        for (int i = 0; i < 11; ++i) {
            // The y part is at least 2, so none of these has length 1 and each has to be divided
            // by its length. The two entries set below are the exceptions.
            normals.push_back({1 - 0.3f * i, 2 + 0.5f * i, -0.2f * i});
            uvs.push_back({0.1f * i, 1 - 0.07f * i});
        }
        normals[2] = {0, 0, 0};  // stays zero
        // Its square would be 1e-60, far below the smallest float, so a length worked out in
        // floats is zero although the normal is not. The ways of building a vertex must still
        // agree on it.
        normals[5] = {1e-30f, 0, 0};
        // The alpha bytes differ on purpose from the 0x7F that vertices get, so an alpha carried
        // over from the file would be noticed.
        colors = {0xFF102030, 0x00A0B0C0, 0x12345678, 0xFFFFFFFF, 0x01020304, 0x0, 0xABCDEF01};
    }
    // The steps are fractions that floats hold exactly, so the results can be compared by their
    // bytes. With a start of 3, entry 4 is (4, 1, 0.5).
    std::vector<Float3> Positions(int count, float start) const {
        std::vector<Float3> values;
        for (int i = 0; i < count; ++i) values.push_back({start + 0.25f * i, start - 0.5f * i, 0.125f * i});
        return values;
    }
    // The mdl4:: prefix is needed because the member Positions hides the builder's function of
    // that name. Any id not listed is taken as colours.
    Mdl4Chunk Chunk(const GeometryStep& step) const {
        switch (step.id) {
        case mdl4id::kPositions: return mdl4::Positions(Positions(step.count, step.start));
        case mdl4id::kNormals: return mdl4::Normals({normals.begin(), normals.begin() + step.count});
        case mdl4id::kTextureCoordinates: return mdl4::TextureCoordinates({uvs.begin(), uvs.begin() + step.count});
        default: return mdl4::Colors({colors.begin(), colors.begin() + step.count});
        }
    }
    // The vertices the steps describe, one field at a time: positions start a fresh array, the other
    // chunks write their entries over it.
    std::vector<RenderVertex> Vertices(const std::vector<GeometryStep>& steps) const {
        std::vector<RenderVertex> vertices;
        for (const GeometryStep& step : steps) {
            for (int i = 0; i < step.count; ++i) {
                if (step.id == mdl4id::kPositions) {
                    // The first entry of a positions step throws away everything laid down so far,
                    // normals and colours included. A list of steps must therefore begin with
                    // positions, and later arrays may not be longer than the latest positions.
                    if (i == 0) vertices.assign(size_t(step.count), RenderVertex{});
                    Float3 p = Positions(step.count, step.start)[size_t(i)];
                    vertices[size_t(i)].x = p[0], vertices[size_t(i)].y = p[1], vertices[size_t(i)].z = p[2];
                } else if (step.id == mdl4id::kNormals) {
                    Vector3 n = Normalize({normals[size_t(i)][0], normals[size_t(i)][1], normals[size_t(i)][2]});
                    vertices[size_t(i)].nx = n.x, vertices[size_t(i)].ny = n.y, vertices[size_t(i)].nz = n.z;
                } else if (step.id == mdl4id::kTextureCoordinates) {
                    // One pair of coordinates in the file fills both sets of the vertex.
                    vertices[size_t(i)].u0 = vertices[size_t(i)].u1 = uvs[size_t(i)][0];
                    vertices[size_t(i)].v0 = vertices[size_t(i)].v1 = uvs[size_t(i)][1];
                } else {
                    // The file's alpha is replaced by 0x7F: 0x12345678 becomes 0x7F345678. A
                    // vertex that no colour reaches keeps 0, alpha included.
                    vertices[size_t(i)].diffuse = (colors[size_t(i)] & 0xFFFFFF) | 0x7F000000;
                }
            }
        }
        return vertices;
    }
};

TEST_F(SceneTest, UploadedVerticesMatchTheChunksLaidInOrder) {
    using namespace mdl4id;
    struct Case {
        const char* what;
        std::vector<GeometryStep> steps;
        bool noLight = false;
    };
    const std::vector<Case> cases = {
        {"every array covers the vertices", {{kPositions, 8}, {kNormals, 8}, {kTextureCoordinates, 8}, {kColors, 7}}},
        {"arrays shorter than the vertices, a count not a multiple of four",
         {{kPositions, 11}, {kNormals, 6}, {kTextureCoordinates, 9}, {kColors, 3}}},
        {"no colours, no texture coordinates", {{kPositions, 9}, {kNormals, 9}}},
        {"positions only", {{kPositions, 5}}},
        {"new positions drop the arrays before them",
         {{kPositions, 4}, {kNormals, 4}, {kTextureCoordinates, 4}, {kColors, 4}, {kPositions, 10, -2.0f},
          {kNormals, 10}, {kTextureCoordinates, 10}}},
        {"a second array of a kind laid over the first",
         {{kPositions, 10}, {kNormals, 10}, {kTextureCoordinates, 10}, {kColors, 7}, {kNormals, 3}, {kColors, 2},
          {kTextureCoordinates, 5}}},
        {"colours first, normals last", {{kPositions, 9}, {kColors, 7}, {kTextureCoordinates, 9}, {kNormals, 9}}},
        {"unlit: white colours", {{kPositions, 9}, {kNormals, 9}, {kTextureCoordinates, 9}, {kColors, 5}}, true},
    };
    GeometryArrays arrays;
    // Without a material the colours keep the alpha they were read with; with one, its opacity replaces it.
    for (size_t n = 0; n < cases.size() * 2; ++n) {
        // Each row is loaded twice in a row, first without and then with the material: n = 5 is
        // row 2 with Glass.
        const Case& c = cases[n / 2];
        bool glass = n % 2 == 1;
        std::string name = c.noLight ? "Rock.NoLight" : "Rock";
        Mdl4Chunk meshe = Meshe(name, "", glass ? "Glass" : "");
        for (const GeometryStep& step : c.steps) meshe.Add(arrays.Chunk(step));
        // The faces use vertices 0 to 3, which every row has, as the shortest one ends with five.
        meshe.Add(Faces({{0, 1, 2}, {2, 1, 3}}));
        Mdl4Chunk root = Root(1);
        if (glass) root.Add(Material("Glass", {}, 51));
        root.Add(meshe);
        auto scene = Load(root, "geometry" + std::to_string(n) + ".kyrelmdl4");
        CMeshe* loaded = scene->FindMeshe(name);
        ASSERT_NE(loaded, nullptr) << c.what;
        // Checked first, since only a batchable mesh gives its vertices to the buffer and drops
        // its own copy, as tested at the end.
        ASSERT_TRUE(loaded->batchable) << c.what;
        SCOPED_TRACE(glass ? "with a material" : "without a material");
        std::vector<RenderVertex> expected = arrays.Vertices(c.steps);
        for (RenderVertex& vertex : expected) {
            // Whitens the colour and leaves the alpha alone. In the unlit row the first five
            // vertices become 0x7FFFFFFF and the other four 0x00FFFFFF; with Glass all nine are
            // 0xCCFFFFFF, 0xCC being 204.
            if (c.noLight) vertex.diffuse |= 0x00FFFFFF;
            if (glass) vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | 204u << 24;  // opacity 1 - 51 / 255
        }
        CVertexBuffer* buffer = loaded->GetVertexBuffer();
        ASSERT_EQ(buffer->GetVertexCount(), int(expected.size())) << c.what;
        // The bytes are compared rather than the values, so that even a zero with another sign
        // counts as a difference.
        const auto* uploaded = static_cast<const RenderVertex*>(buffer->Lock());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::memcmp(&uploaded[i], &expected[i], sizeof(RenderVertex)), 0) << c.what << ", vertex " << i;
        ASSERT_EQ(buffer->GetIndexCount(), 6) << c.what;
        const uint16_t* indices = buffer->LockIndices();
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3})) << c.what;
        // Once uploaded, the vertices and faces exist in the buffer only.
        EXPECT_TRUE(loaded->sourceVertices.empty() && loaded->faces.empty()) << c.what;
    }
}

// Vertices built in blocks of four or eight land the same wherever the target starts: an aligned target
// takes another way of writing than one that is not, and the widest blocks need 32-byte alignment.
TEST_F(SceneTest, BuiltVerticesDoNotDependOnWhereTheTargetStarts) {
    GeometryArrays arrays;
    // 43 is five blocks of eight and three more, or ten of four and three more, so both widths
    // leave vertices over at the end.
    constexpr uint32_t kCount = 43;
    std::vector<Float3> positions = arrays.Positions(kCount, 3.0f), normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> colors;
    for (uint32_t i = 0; i < kCount; ++i) {
        // The shared arrays are shorter than 43, so their entries are repeated, the zero and the
        // tiny normal among them, and these fall at different places within the blocks.
        normals.push_back(arrays.normals[i % 11]);
        uvs.push_back(arrays.uvs[i % 11]);
        colors.push_back(arrays.colors[i % 7]);
    }
    FileGeometry file;
    // The geometry only points into the vectors above, so they must not grow or go away while it
    // is used.
    file.positions = reinterpret_cast<const unsigned char*>(positions.data());
    file.vertexCount = kCount;
    file.normals = reinterpret_cast<const unsigned char*>(normals.data());
    file.normalCount = kCount;
    file.uvs = reinterpret_cast<const unsigned char*>(uvs.data());
    // The last vertex has no texture coordinates and the colours stop after 26, in the middle of a
    // block of four or eight. The block where an array ends has to come out right too.
    file.uvCount = kCount - 1;
    file.colors = reinterpret_cast<const unsigned char*>(colors.data());
    file.colorCount = 26;
    // -1 keeps the alpha each vertex was read with, while 204 replaces it in all of them.
    for (int alpha : {-1, 204}) {
        std::vector<RenderVertex> expected;
        for (uint32_t i = 0; i < kCount; ++i) {
            // Building vertices one by one gives the reference; the block-wise ways must produce
            // the same bytes.
            RenderVertex vertex = file.BuildVertex(i);
            if (alpha >= 0) vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | uint32_t(alpha) << 24;
            expected.push_back(vertex);
        }
        // The 32 spare bytes cover the largest offset, 28, and still leave room for the byte
        // checked after the last vertex.
        alignas(32) unsigned char storage[sizeof(RenderVertex) * kCount + 32];
        for (bool cached : {false, true})
            for (size_t offset = 0; offset < 32; offset += 4) {
                // Filled afresh for each run, so a field that was never written shows up as 0xCD
                // instead of holding the right value from the run before.
                std::memset(storage, 0xCD, sizeof(storage));
                auto* target = reinterpret_cast<RenderVertex*>(storage + offset);
                file.BuildVertices(target, alpha, cached);
                EXPECT_EQ(std::memcmp(target, expected.data(), sizeof(RenderVertex) * kCount), 0)
                    << "target at offset " << offset << ", alpha " << alpha << ", cached " << cached;
                // The byte directly after the last vertex must still be the filler, which catches
                // a final block written at its full width.
                EXPECT_EQ(storage[offset + sizeof(RenderVertex) * kCount], 0xCD) << "nothing written past the vertices";
            }
    }
    // Arrays that hold no vertex build nothing, into the no-vertex target an empty mesh has.
    file.vertexCount = file.normalCount = file.uvCount = file.colorCount = 0;
    file.BuildVertices(nullptr, -1);
}

// A scene big enough for its geometry to be written on two threads, each mesh in several pieces, fills
// every buffer with the vertices and indices its arrays give, worked out here one field at a time.
TEST_F(SceneTest, BigScenesFillTheirBuffersAsTheirArraysGive) {
    // 15001 is three pieces of 4096 and a shorter one of 2713, and it is small enough for 16-bit
    // indices.
    constexpr int kMeshes = 5, kVertices = 15001;  // about 3.3 MB of vertices, past the pieces of 4096
    Mdl4Chunk root = Root(1);
    root.Add(Material("Glass", {}, 51));
    std::vector<std::vector<Float3>> positions(kMeshes), normals(kMeshes);
    std::vector<std::vector<std::array<float, 2>>> uvs(kMeshes);
    std::vector<uint32_t> colors;
    std::vector<std::array<uint16_t, 3>> faces;
    // The product wraps at 32 bits and scatters neighbouring values. Shifting it right by 8 leaves
    // the top byte to the alpha: i = 1 gives 0xFF9E3779.
    for (int i = 0; i < kVertices; ++i) colors.push_back(0xFF000000u | uint32_t(i) * 2654435761u >> 8);
    // The middle index runs backwards from the end, so the first faces are (0, 15000, 1) and (3,
    // 14997, 4), and a piece written in the wrong place is noticed.
    for (int f = 0; f + 2 < kVertices; f += 3) faces.push_back({uint16_t(f), uint16_t(kVertices - 1 - f), uint16_t(f + 1)});
    for (int m = 0; m < kMeshes; ++m) {
        for (int i = 0; i < kVertices; ++i) {
            // Adding the mesh's number makes the arrays differ between meshes, so vertices that
            // landed in another mesh's buffer would not match.
            float t = float(i + m);
            positions[m].push_back({t, -0.5f * t, 0.25f * t});
            normals[m].push_back({float(i % 5) - 2, 1 + float(i % 3), 0.5f});
            uvs[m].push_back({t / kVertices, 1 - t / kVertices});
        }
        Mdl4Chunk meshe = Meshe("Big" + std::to_string(m), "", m % 2 ? "Glass" : "");
        meshe.Add(Positions(positions[m])).Add(Normals(normals[m])).Add(TextureCoordinates(uvs[m])).Add(Faces(faces));
        // Only mesh 2 has colours, and only for its first 7500 vertices, so they run out inside
        // the second piece.
        if (m == 2) meshe.Add(Colors({colors.begin(), colors.begin() + kVertices / 2}));
        root.Add(meshe);
    }
    auto scene = Load(root);
    for (int m = 0; m < kMeshes; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        CMeshe* meshe = scene->FindMeshe("Big" + std::to_string(m));
        ASSERT_NE(meshe, nullptr);
        CVertexBuffer* buffer = meshe->GetVertexBuffer();
        ASSERT_EQ(buffer->GetVertexCount(), kVertices);
        const auto* uploaded = static_cast<const RenderVertex*>(buffer->Lock());
        int wrong = 0;
        // Stops after five wrong vertices, so that one mistake does not fill the output with
        // thousands of failures.
        for (int i = 0; i < kVertices && wrong < 5; ++i) {
            const Float3& p = positions[m][size_t(i)];
            Vector3 n = Normalize({normals[m][size_t(i)][0], normals[m][size_t(i)][1], normals[m][size_t(i)][2]});
            const auto& uv = uvs[m][size_t(i)];
            // Colours read get the alpha 0x7F; a material's opacity (1 - 51 / 255) replaces any alpha.
            uint32_t diffuse = m == 2 && i < kVertices / 2 ? (colors[size_t(i)] & 0x00FFFFFF) | 0x7F000000u : 0;
            // The meshes with odd numbers have the material. They were given no colours, so each
            // of their vertices ends as 0xCC000000.
            if (m % 2) diffuse = (diffuse & 0x00FFFFFF) | 204u << 24;
            RenderVertex expected{p[0], p[1], p[2], n.x, n.y, n.z, diffuse, uv[0], uv[1], uv[0], uv[1]};
            if (std::memcmp(&uploaded[i], &expected, sizeof(RenderVertex)) != 0) {
                ++wrong;
                ADD_FAILURE() << "vertex " << i;
            }
        }
        ASSERT_EQ(buffer->GetIndexCount(), int(faces.size() * 3));
        const uint16_t* indices = buffer->LockIndices();
        // A face is three 16-bit indices with nothing between them, so the whole list can be
        // compared with the buffer in one go.
        EXPECT_EQ(std::memcmp(indices, faces.data(), faces.size() * sizeof(faces[0])), 0);
    }
}

// Normals are built four at a time; a block whose normals all have length 1 keeps them as they are, and a
// block where one does not divides every normal by its own length.
TEST_F(SceneTest, BuiltNormalsHaveLengthOneWhateverTheirBlock) {
    const std::vector<Float3> normals = {{0, 1, 0},  {-1, 0, 0}, {0, 0, 1},  {0, 0, -1},       // all of length 1
                                         {0, -1, 0}, {0, 2, 0},  {1, 0, 0},  {0, 0, -1},       // one of length 2
                                         {0, 0, 0},  {3, 0, 4},  {0, 0, 1},  {1, 0, 0}};       // zero stays zero
    // (0, 2, 0) becomes (0, 1, 0), and (3, 0, 4), of length 5, becomes (0.6, 0, 0.8). The zero
    // normal shares a block with it and must come out as zero, not as the result of a division by
    // zero.
    const std::vector<Float3> expected = {{0, 1, 0},  {-1, 0, 0}, {0, 0, 1},  {0, 0, -1},
                                          {0, -1, 0}, {0, 1, 0},  {1, 0, 0},  {0, 0, -1},
                                          {0, 0, 0},  {0.6f, 0, 0.8f}, {0, 0, 1}, {1, 0, 0}};
    // The other arrays hold the same entry throughout, as only the normals matter here.
    std::vector<Float3> positions(normals.size(), Float3{1, 2, 3});
    std::vector<std::array<float, 2>> uvs(normals.size(), std::array<float, 2>{0.5f, 0.25f});
    FileGeometry file;
    file.positions = reinterpret_cast<const unsigned char*>(positions.data());
    file.normals = reinterpret_cast<const unsigned char*>(normals.data());
    file.uvs = reinterpret_cast<const unsigned char*>(uvs.data());
    file.vertexCount = file.normalCount = file.uvCount = uint32_t(normals.size());
    std::vector<RenderVertex> built(normals.size());
    file.BuildVertices(built.data(), -1, true);
    for (size_t i = 0; i < built.size(); ++i) {
        // Compared without a tolerance: normals that had length 1 already must come out exactly as
        // they went in.
        EXPECT_EQ((Float3{built[i].nx, built[i].ny, built[i].nz}), expected[i]) << "vertex " << i;
        // The same vertex built alone must match in every byte, so which normals share its block
        // may not matter.
        RenderVertex one = file.BuildVertex(uint32_t(i));
        EXPECT_EQ(std::memcmp(&one, &built[i], sizeof(RenderVertex)), 0) << "vertex " << i << " built alone";
    }
}

TEST_F(SceneTest, UploadsSkinningAndHiddenBones) {
    Mdl4Chunk root = Root(1);
    root.Add(CubeMeshe("Plain", {1, 2, 3}));
    // Bound to its bone by one full weight on vertex 0, which is enough to make the mesh skinned
    // and so not batchable.
    root.Add(CubeMeshe("Skin", {10, 0, 0}).Add(Bone("Thigh", "", {})).Add(SkinWeights({{"Thigh", {{0, 1.0f}}}})));
    root.Add(CubeMeshe("Thigh"));
    root.Add(CubeMeshe("BoneHelper"));
    auto scene = Load(root);
    CMeshe* plain = scene->FindMeshe("Plain");
    ASSERT_NE(plain->GetVertexBuffer(), nullptr);
    EXPECT_TRUE(plain->sourceVertices.empty()) << "batchable meshes live in their buffer only";
    EXPECT_EQ(plain->vertexCount, 8);
    auto* vertices = static_cast<const RenderVertex*>(plain->GetVertexBuffer()->Lock());
    // Plain stands at x = 1, but the corner read here is that of a cube about zero: vertices of an
    // ordinary mesh stay relative to their pivot.
    EXPECT_EQ(vertices[7].x, 1.0f);
    EXPECT_EQ(plain->GetVertexBuffer()->GetIndexCount(), 36);
    CMeshe* skin = scene->FindMeshe("Skin");
    EXPECT_TRUE(skin->HasFlags(kFlagSkinned));
    EXPECT_FALSE(skin->batchable);
    // Corner 0 lies at -1 from the pivot, which is at 10, hence 9.
    EXPECT_EQ(skin->sourceVertices[0].x, 9.0f) << "skinned vertices move to scene space";
    EXPECT_EQ(skin->workingVertices[0].x, 9.0f);
    // Thigh is hidden because Skin uses it as a bone. BoneHelper is used by no mesh and is hidden
    // for its own name.
    EXPECT_TRUE(scene->FindMeshe("Thigh")->HasFlags(kFlagHide));
    EXPECT_TRUE(scene->FindMeshe("BoneHelper")->HasFlags(kFlagHide));
    EXPECT_EQ(scene->GetBatchBlockCount(), 4);
}

TEST_F(SceneTest, LookupsAndStatistics) {
    Mdl4Chunk root = Root(1);
    root.Add(Material("Stone"));
    root.Add(CubeMeshe("Rock", {}, "Stone"));
    root.Add(Dummy("Helper"));
    auto scene = Load(root, "Stats.kyrelmdl4");
    EXPECT_NE(scene->FindMeshe("Rock"), nullptr);
    // Unlike the matching of track names to objects, which ignores case.
    EXPECT_EQ(scene->FindMeshe("rock"), nullptr) << "look-ups compare case";
    EXPECT_NE(scene->FindObject("Helper"), nullptr);
    // Helper is a dummy, so FindObject returns it but the look-up among meshes does not.
    EXPECT_EQ(scene->FindMeshe("Helper"), nullptr);
    EXPECT_NE(scene->FindMaterial("Stone"), nullptr);
    EXPECT_EQ(scene->FindLight("Rock"), nullptr);
    // A scene without cameras has a null current camera, whereas asking for a camera by name
    // throws when there is none, as the end of this test shows.
    EXPECT_EQ(scene->GetCurrentCamera(), nullptr);
    EXPECT_EQ(scene->GetName(), "Stats.kyrelmdl4");
    std::vector<std::string> expected = {"Statistics for [Stats.kyrelmdl4]: ", "Meshes          : 1",
                                         "Cameras         : 0",                 "Lights          : 0",
                                         "Total Faces     : 12",                "Total Vertices  : 8",
                                         "Batch Blocks    : 1"};
    // Other lines are logged before the statistics, so the block is found by its heading.
    auto at = std::find(m_log.begin(), m_log.end(), expected[0]);
    ASSERT_NE(at, m_log.end());
    // Eight lines are needed: seven compared in full, and the loading time after them, of which
    // only the label can be known in advance.
    ASSERT_GE(m_log.end() - at, 8);
    EXPECT_EQ(std::vector<std::string>(at, at + 7), expected);
    EXPECT_EQ(at[7].rfind("Loading time    : ", 0), 0u);
    EXPECT_EQ(m_log.front(), "-- Loading MDL ------------------");
    try {
        scene->GetCamera("Nope");
        FAIL();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Could not find any camera named [Nope]");
    }
}

}  // namespace
