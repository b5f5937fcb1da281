// kyrel-inspect reader for MDL4 scenes: loads through the player's reader and its steps on the
// recording device, then lists the objects by kind with their geometry, materials and tracks.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/avi_writer.h"
#include "app/screenshot.h"
#include "base/clock.h"
#include "inspect_readers.h"
#include "layers/mdl_player.h"
#include "platform/d3d8_device.h"
#include "render/recording_device.h"
#include "scene/camera.h"
#include "scene/camera_target.h"
#include "scene/scene.h"
#include "../mdl4/framing_view.h"

namespace {

const char* ParentName(const C3DObjectAnim* object) {
    return object->GetParent() ? object->GetParent()->GetName().c_str() : "-";
}

// Widens a range the caller has started: first must come in as UINT32_MAX, last and keys as 0.
// Keys at 0, 10 and 40 in one track and at 5 and 60 in another give first 0, last 60 and 5 keys.
// Every key is looked at, so their order within a track does not matter.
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

// Turns a relative path into one that still holds after the working folder changes: "out.png" in
// /tmp becomes "/tmp/out.png". If the working folder cannot be read, the path comes back
// unchanged.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char folder[4096] = "";
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : path;
}

// Keeps the working folder of the caller and goes back to it.
class FolderVisit {
public:
    explicit FolderVisit(const std::string& folder) {
        // An empty string marks a folder that could not be read, and the destructor then does not
        // try to go back.
        if (!getcwd(m_previous, sizeof m_previous)) m_previous[0] = 0;
        // An empty folder name means there is nowhere to go, so m_entered stays false and the
        // destructor does nothing.
        m_entered = !folder.empty() && chdir(folder.c_str()) == 0;
    }
    ~FolderVisit() {
        // A destructor should not throw, so a failed return is only reported.
        if (m_entered && m_previous[0] && chdir(m_previous) != 0) std::perror("kyrel-inspect");
    }
    bool Entered() const { return m_entered; }

private:
    char m_previous[4096];
    bool m_entered = false;
};

// A scene without a camera is seen as a whole: a camera framing its box, the near and far planes closed
// round it, so that models of any size show.
std::string AddFramingCamera(CScene& scene, CMDLPlayer& player) {
    // Needs a loaded scene, since the view is worked out from the scene's box.
    const float low[3] = {scene.boxMin.x, scene.boxMin.y, scene.boxMin.z};
    const float high[3] = {scene.boxMax.x, scene.boxMax.y, scene.boxMax.z};
    const FramingView view = FrameBox(low, high);
    auto camera = std::make_unique<CCamera>();
    auto target = std::make_unique<CCameraTarget>();
    camera->SetName("Framing");
    camera->position = Vector4{view.eye[0], view.eye[1], view.eye[2], 0.0f};
    camera->staticPosition = camera->position;
    camera->fov = view.verticalFov;
    target->SetName("Framing.Target");
    target->position = Vector4{view.centre[0], view.centre[1], view.centre[2], 0.0f};
    target->staticPosition = target->position;
    // The pointer is taken before target is moved into the scene below; after that the local
    // variable can no longer be used.
    camera->target = target.get();
    scene.AddCamera(std::move(camera), std::move(target));
    // The planes lie five percent outside the sphere round the box. For a radius of 10, FrameBox
    // gives a distance of about 28.7, so near is about 18.2 and far about 39.2. The max keeps the
    // near plane above zero.
    const float reach = 1.05f * view.radius;
    player.SetParam("NearPlane", std::to_string(std::max(view.distance - reach, 0.001f * view.distance)));
    player.SetParam("FarPlane", std::to_string(view.distance + reach));
    return "Framing";
}

// One frame of the scene, drawn headless by the OpenGL module through the scene player, as a PNG.
// The textures are found beside the scene, as a show keeping the scene in its folder finds them.
int DumpScene(const InspectRequest& request, const std::string& firstCamera) {
    constexpr int kWidth = 640, kHeight = 480;
    // Must come before FolderVisit changes the working folder, or a relative --dump path would
    // land beside the scene instead of where the caller meant.
    const std::string output = Absolute(request.dumpPath);
    const size_t slash = request.path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : request.path.substr(0, slash);
    const std::string file = slash == std::string::npos ? request.path : request.path.substr(slash + 1);
    // Declared before the device and the player, so it is destroyed after them: the scene's folder
    // stays current for as long as they live, and every way out of the function, exceptions
    // included, leads back to the caller's folder.
    FolderVisit visit(folder);
    if (!folder.empty() && !visit.Entered()) return InspectFailure("Cannot enter the folder [" + folder + "]");

    // A camera named on the command line wins over the scene's first. If both are empty the scene
    // has no camera, and one is added once the player has been initialised.
    std::string camera = request.camera.empty() ? firstCamera : request.camera;
    auto device = std::make_unique<CD3D8Device>();
    device->SelectDriver(device->GetDriver(0));
    device->SelectDevice(&device->GetDriver(0)->devices[0]);
    if (!device->Open(nullptr, false, kWidth, kHeight, 32)) return InspectFailure("Cannot open the OpenGL device.");
    device->SetClearTarget(true);
    device->SetClearColor(0, 0, 0, 0);
    // With a fixed step the time follows the frame number set below rather than the real clock, so
    // the picture does not depend on how fast the machine draws.
    CClock::SetFixedStep(true, 30.0f);
    CClock::SetFrame(0);
    CMDLPlayer player(device.get());
    player.SetParam("MDLFile", file);
    if (!camera.empty()) player.SetParam("CurrentCamera", camera);
    // Pins the scene to the requested frame, while the clock frames set in the loop below move on
    // independently.
    player.SetParam("ForceFrame", std::to_string(request.frame));
    player.Init();
    if (camera.empty()) {
        // The framing camera is built from the box of the player's own scene, so this waits for
        // Init. CurrentCamera is set only once a camera of that name exists.
        camera = AddFramingCamera(*player.GetScene(), player);
        player.SetParam("CurrentCamera", camera);
    }
    // The frame stays put while the clock runs a second, so that halos in view have faded in.
    for (unsigned int step = 0; step <= 30; ++step) {
        // Steps 0 to 30 are 31 drawings over 30 intervals, one second at 30 steps a second. The
        // picture read back afterwards is that of the last one.
        CClock::SetFrame(step);
        device->BeginScene();
        device->Clear(0);
        player.Tick(FrameContext{CClock::Now(), device.get()});
        device->EndScene();
    }
    int pitch = 0;
    void* pixels = device->LockBackBuffer(&pitch);
    if (!pixels) return InspectFailure("Cannot read the picture back.");
    // Three bytes for each pixel: 640 x 480 x 3 is 921,600. The pixels are copied in here before
    // the back buffer is unlocked, and the pointer from the lock is not used after that.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3);
    ConvertBackBuffer(pixels, pitch, kWidth, kHeight, device->GetOpenedBits(), device->GetColorMasks(), picture.data());
    device->UnlockBackBuffer();
    player.Release();
    // The clock is shared by the whole process, so the fixed step is switched off again.
    CClock::SetFixedStep(false, 0.0f);
    if (!WriteBottomUpBgrPng(output, picture.data(), kWidth, kHeight)) return InspectFailure("Cannot write [" + request.dumpPath + "]");
    std::printf("frame %d through camera %s written to %s\n", request.frame, camera.c_str(), request.dumpPath.c_str());
    return 0;
}

// Lists the scene as loaded on a recording device. A dump shares none of these objects: DumpScene
// opens a drawing device of its own and loads the file a second time through the player.
int InspectScene(const InspectRequest& request) {
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    // Holds a pointer to the device, so it is declared after it and destroyed first.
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
    // Only objects whose class name is exactly C3DObjectAnim are listed as dummies; named objects
    // that report another class are passed over.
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
        // Starting values for KeyRange. A set without keys would leave first at 4294967295, which
        // is why the key count decides which line is printed.
        uint32_t first = UINT32_MAX, last = 0;
        size_t keys = 0;
        KeyRange(*tracks, first, last, keys);
        if (keys == 0) std::printf("  tracks %-32s no keys\n", tracks->GetName().c_str());
        else std::printf("  tracks %-32s %zu keys, frames %u to %u\n", tracks->GetName().c_str(), keys, first, last);
    }
    if (request.dumpPath.empty()) return 0;
    // The listing is complete by now, so a failed dump still leaves it on standard output. An
    // empty camera name tells DumpScene to frame the whole box.
    return DumpScene(request, scene.cameras.empty() ? "" : scene.cameras.front()->GetName());
}

const InspectRegistrar kScene({{".kyrelmdl4", "MDL4 scene", InspectScene}});

}  // namespace
