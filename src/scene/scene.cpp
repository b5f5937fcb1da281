// Scenes: the steps after an MDL4 file is read, owning its objects, look-ups by name and the statistics after loading.
#include "scene/scene.h"

#include <algorithm>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "render/device.h"
#include "scene/mdl4_loader.h"
#include "scene/name_flags.h"

namespace {

// Loads a scene, owns its objects and finds them by name. The Add methods put ownership in private
// lists and plain pointers in the public lists that the look-ups walk. Load reads the file, sets
// each mesh's flags, runs the later steps in a fixed order with picture decoding overlapping the
// mesh upload, and ends with the statistics. Where two objects in a list share a name, the look-up
// gives the first.
template <typename T>
T* FindByName(const std::vector<T*>& list, const std::string& name) {
    for (T* object : list)
        if (object->GetName() == name) return object;
    return nullptr;
}

}  // namespace

CScene::CScene(CRenderDevice* device) : m_device(device) {}

CScene::~CScene() {
    // Without a device there is nothing to release. The owned objects are destroyed after this
    // body, so the plain pointers used below are still valid.
    if (!m_device) return;
    for (CMeshe* meshe : meshes)
        if (meshe->stateBlock != -1) m_device->ReleaseStateBlock(meshe->stateBlock);
    if (m_sceneStateBlock != -1) m_device->ReleaseStateBlock(m_sceneStateBlock);
    for (ParticleStream& stream : particleStreams)
        if (stream.texture) m_device->ReleaseTexture(stream.texture);
    for (CLight* light : lights)
        if (light->haloTexture) m_device->ReleaseTexture(light->haloTexture);
}

void CScene::ReadFile(const std::string& path) {
    CMdl4Loader::ReadFile(*this, path);
    // No upload follows here, so every mesh is given its CPU geometry at once; Load doesn't do
    // this for all of them.
    for (CMeshe* meshe : meshes) meshe->MaterializeGeometry();
}

void CScene::Load(const std::string& path) {
    LogPrint("-- Loading MDL ------------------");
    const CStopwatch loading;
    // Meshes that keep no CPU copy are built from the file's bytes as they are uploaded.
    CMdl4Loader::ReadFile(*this, path);
    // Must follow the read, since ParseNameFlags looks at each mesh's name, properties and bones.
    for (CMeshe* meshe : meshes) ParseNameFlags(meshe);
    m_name = path;

    CollectDynamicLights();
    MatchMaterials();
    MatchTracks();
    MatchParents();
    SplitDrawLists();
    BuildParticleStreams();
    BuildMorphSets();
    SortStaticAndAnimated();
    BuildLevelsOfDetail();
    CreateMirrors();
    // The pictures are decoded while the meshes are built; nothing in between opens a file.
    DecodeTexturesAhead();
    // Decoding has already been started, so a failed upload clears it before the error goes on to
    // the caller. After a successful upload, Wait comes before the remaining steps.
    try {
        UploadMeshes();
    } catch (...) {
        m_decodedAhead.Clear();
        throw;
    }
    m_decodedAhead.Wait();
    ComputeBox();
    RecordStateBlocks();
    m_currentCamera = cameras.empty() ? nullptr : cameras.front();
    LogStatistics(loading.Seconds());
}

void CScene::LogStatistics(double loadingSeconds) const {
    LogPrint("Statistics for [%s]: ", m_name.c_str());
    LogPrint("Meshes          : %d", static_cast<int>(meshes.size()));
    LogPrint("Cameras         : %d", static_cast<int>(cameras.size()));
    LogPrint("Lights          : %d", static_cast<int>(lights.size()));
    LogPrint("Total Faces     : %d", m_faceTotal);
    LogPrint("Total Vertices  : %d", m_vertexTotal);
    LogPrint("Batch Blocks    : %d", m_batchBlocks);
    LogPrint("Loading time    : %.3f", loadingSeconds);
}

CMeshe* CScene::FindMeshe(const std::string& name) const { return FindByName(meshes, name); }
CLight* CScene::FindLight(const std::string& name) const { return FindByName(lights, name); }
C3DObjectAnim* CScene::FindObject(const std::string& name) const { return FindByName(namedObjects, name); }

CMaterial* CScene::FindMaterial(const std::string& name) const {
    // Materials have a plain name field, while FindByName calls GetName, so the search is written
    // out here.
    for (CMaterial* material : materials)
        if (material->name == name) return material;
    return nullptr;
}

CCamera* CScene::GetCamera(const std::string& name) const {
    for (CCamera* camera : cameras) {
        LogPrint("%s", camera->GetName().c_str());
        if (camera->GetName() == name) return camera;
    }
    ThrowUserError("Could not find any camera named [%s]", name.c_str());
}

void CScene::SetCurrentCamera(const std::string& name) {
    CCamera* camera = FindByName(cameras, name);
    // Checked before the assignment, so an unknown name leaves the current camera as it was.
    if (!camera) ThrowUserError("Could not find any camera named [%s]", name.c_str());
    m_currentCamera = camera;
}

CMeshe* CScene::AddMeshe(std::unique_ptr<CMeshe> meshe) {
    // Taken before the move, which empties the unique_ptr. It stays valid as m_objects grows,
    // because only the owning pointers move, not the objects. The mesh must not be null: look-ups
    // call GetName on the entries unchecked.
    CMeshe* added = meshe.get();
    m_objects.push_back(std::move(meshe));
    meshes.push_back(added);
    namedObjects.push_back(added);
    return added;
}

CCamera* CScene::AddCamera(std::unique_ptr<CCamera> camera, std::unique_ptr<CCameraTarget> target) {
    CCamera* added = camera.get();
    CCameraTarget* addedTarget = target.get();
    m_objects.push_back(std::move(camera));
    m_objects.push_back(std::move(target));
    cameras.push_back(added);
    cameraTargets.push_back(addedTarget);
    // Camera and target are both entered, so FindObject can find either by its own name.
    namedObjects.push_back(added);
    namedObjects.push_back(addedTarget);
    return added;
}

CLight* CScene::AddLight(std::unique_ptr<CLight> light) {
    CLight* added = light.get();
    m_objects.push_back(std::move(light));
    // Lights are not entered in namedObjects here; FindLight searches this list instead.
    lights.push_back(added);
    return added;
}

C3DObjectAnim* CScene::AddDummy(std::unique_ptr<C3DObjectAnim> dummy) {
    C3DObjectAnim* added = dummy.get();
    m_objects.push_back(std::move(dummy));
    namedObjects.push_back(added);
    return added;
}

CMaterial* CScene::AddMaterial(std::unique_ptr<CMaterial> material) {
    CMaterial* added = material.get();
    m_materials.push_back(std::move(material));
    materials.push_back(added);
    return added;
}

CObjectTracks* CScene::AddTracks(std::unique_ptr<CObjectTracks> tracks) {
    CObjectTracks* added = tracks.get();
    m_trackSets.push_back(std::move(tracks));
    // This list doesn't own: m_trackSets does, so nothing may delete tracks through these
    // pointers.
    trackSets.push_back(added);
    return added;
}
