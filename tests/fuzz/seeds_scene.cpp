// Seeds for the MDL4 fuzz target, made by the MDL4 builder: every chunk kind, hierarchies and name flags.
#include "fuzz_seeds.h"
#include "support/mdl4_builder.h"

namespace {

using namespace mdl4;

// Builds three chunk trees and serialises each into one seed. The first is a lone cube, the second
// joins material, skinned mesh, camera, light, dummy and tracks, and the third concentrates on
// name suffixes and parent order. Objects refer to each other by name strings, so renaming one
// here means renaming it wherever it is used.
const FuzzSeedRegistrar kMdl4("fuzz_mdl4", [] {
    FuzzSeeds seeds;
    seeds.push_back(BuildMdl4(Root(10).Add(CubeMeshe("Box"))));
    Mdl4Chunk full = Root(100);
    full.Add(Material("Skin", {{"diffuse", "skin.png"}, {"env", "sky.png"}}, 40));
    // Skin repeats the material name added above, and the skin weights name the two bones added
    // before them.
    full.Add(CubeMeshe("Body.EnvMap", {1, 2, 3}, "Skin")
                 .Add(Normals(CubePositions()))
                 .Add(TextureCoordinates({{0, 0}, {1, 0}, {0, 1}}))
                 .Add(Colors({0xFF0000, 0x00FF00}))
                 .Add(UserProperties("nocull = 1\r\nAlphaOp = Add"))
                 .Add(Bone("Hip", "", {}).Add(Keys(mdl4id::kBonePositionKeys, {{0, {1, 2, 3}}})))
                 .Add(Bone("Knee", "Hip", {}).Add(Keys(mdl4id::kBoneRotationKeys, {{0, {0, 0, 0, 1, 0, 0}}})))
                 .Add(SkinWeights({{"Knee", {{1, 0.5f}, {2, 0.5f}}}, {"Hip", {{0, 1}}}})));
    full.Add(Camera("Cam01", "", {0, 0, -10}, 1.3f, 0, "Body.EnvMap", {0, 0, 0}));
    full.Add(Light("DynaHalo", "Body.EnvMap", true, {1, 1, 1}, {0, 0, 0}, 0.2f, 0.4f));
    full.Add(Dummy("Pivot", "Cam01", {7, 8, 9}));
    // Field-of-view, colour and cone keys sit on a dummy as well, so a loader meets them on an
    // object that is neither camera nor light.
    full.Add(TrackSet("Pivot")
                 .Add(Keys(mdl4id::kPositionKeys, {{0, {1, 2, 3}}, {10, {4, 5, 6}}}))
                 .Add(Keys(mdl4id::kRotationKeys, {{0, {0, 0, 0, 1, 0, 0}}}))
                 .Add(Keys(mdl4id::kScaleKeys, {{0, {2, 2, 2}}}))
                 .Add(Keys(mdl4id::kFovKeys, {{0, {1.3f}}}))
                 .Add(Keys(mdl4id::kRollKeys, {{0, {1}}}))
                 .Add(Keys(mdl4id::kColorKeys, {{0, {1, 0, 1}}}))
                 .Add(Keys(mdl4id::kOuterConeKeys, {{0, {180}}}))
                 .Add(Keys(mdl4id::kInnerConeKeys, {{0, {90}}})));
    seeds.push_back(BuildMdl4(full));
    // Child comes before the Parent it names, so resolving parents in reading order is not enough
    // for this seed.
    seeds.push_back(BuildMdl4(Root(50)
                                  .Add(CubeMeshe("Blob.MorphSrc.f0"))
                                  .Add(CubeMeshe("Blob.MorphDest.f10.c0"))
                                  .Add(CubeMeshe("Tree.RootLod"))
                                  .Add(CubeMeshe("Tree.Lod.d40"))
                                  .Add(Mdl4Chunk(0x4242).Add(Dummy("Child", "Parent")).Add(Dummy("Parent")))));
    return seeds;
});

}  // namespace
