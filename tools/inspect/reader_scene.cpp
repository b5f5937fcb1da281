// kyrel-inspect reader for MDL4 scenes: loads through the player's reader and its steps on the
// recording device, then lists the objects by kind with their geometry, materials and tracks.
#include <algorithm>
#include <cstdio>

#include "inspect_readers.h"
#include "render/recording_device.h"
#include "scene/scene.h"

namespace {

const char* ParentName(const C3DObjectAnim* object) {
    return object->GetParent() ? object->GetParent()->GetName().c_str() : "-";
}

void KeyRange(const CObjectTracks& tracks, uint32_t& first, uint32_t& last, size_t& keys) {
    for (const Track* track : {&tracks.position, &tracks.rotation, &tracks.scale, &tracks.roll, &tracks.fov,
                               &tracks.color, &tracks.outerCone, &tracks.innerCone}) {
        for (const Key& key : *track) {
            first = std::min(first, key.frame);
            last = std::max(last, key.frame);
            ++keys;
        }
    }
}

int InspectScene(const InspectRequest& request) {
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    CScene scene(&device);
    scene.Load(request.path);

    std::printf("frames %u, %d vertices, %d faces\n", scene.GetFrameCount(), scene.GetVertexTotal(), scene.GetFaceTotal());
    std::printf("meshes %zu\n", scene.meshes.size());
    for (const CMeshe* meshe : scene.meshes) {
        std::printf("  mesh   %-32s %6d vertices %6d faces  material %s  parent %s  flags %08X%s\n", meshe->GetName().c_str(),
                    meshe->vertexCount, meshe->faceCount, meshe->material ? meshe->material->name.c_str() : "-",
                    ParentName(meshe), meshe->GetFlags(), meshe->bones.empty() ? "" : "  skinned");
        for (const auto& bone : meshe->bones)
            std::printf("    bone %-30s %zu weights\n", bone->GetName().c_str(), bone->weights.size());
    }
    std::printf("cameras %zu\n", scene.cameras.size());
    for (const CCamera* camera : scene.cameras)
        std::printf("  camera %-32s fov %.3f roll %.3f  parent %s\n", camera->GetName().c_str(), camera->fov, camera->roll,
                    ParentName(camera));
    std::printf("lights %zu\n", scene.lights.size());
    for (const CLight* light : scene.lights)
        std::printf("  light  %-32s %s strength %.2f%s%s\n", light->GetName().c_str(), light->spot ? "spot " : "point",
                    light->strength, light->isDynamic ? "  dynamic" : "", light->isHalo ? "  halo" : "");
    for (const C3DObjectAnim* object : scene.namedObjects)
        if (object->GetClassName() == "C3DObjectAnim")
            std::printf("  dummy  %-32s parent %s\n", object->GetName().c_str(), ParentName(object));
    std::printf("materials %zu\n", scene.materials.size());
    for (const CMaterial* material : scene.materials) {
        std::printf("  material %-30s %zu maps", material->name.c_str(), material->maps.size());
        for (const TextureMap& map : material->maps) std::printf("  %s=%s", map.key.c_str(), map.fileName.c_str());
        std::printf("\n");
    }
    std::printf("tracks %zu\n", scene.trackSets.size());
    for (const CObjectTracks* tracks : scene.trackSets) {
        uint32_t first = UINT32_MAX, last = 0;
        size_t keys = 0;
        KeyRange(*tracks, first, last, keys);
        if (keys == 0) std::printf("  tracks %-32s no keys\n", tracks->GetName().c_str());
        else std::printf("  tracks %-32s %zu keys, frames %u to %u\n", tracks->GetName().c_str(), keys, first, last);
    }
    return 0;
}

const InspectRegistrar kScene({{".kyrelmdl4", "MDL4 scene", InspectScene}});

}  // namespace
