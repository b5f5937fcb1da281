// A loaded MDL4 scene: its objects, materials and track sets, the lists the drawing and the
// modifiers walk, the look-ups by name, and loading with its steps after the file is read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "render/picture_prefetch.h"
#include "scene/3d_object_anim.h"
#include "scene/camera.h"
#include "scene/camera_target.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/meshe.h"
#include "scene/object_tracks.h"
#include "scene/scene_time.h"

class CBitmapFont;
class CRenderDevice;
class CTexture;

// How a scene frame draws its meshes: once, or once and again as ghosts of the camera's next frames.
enum class ScenePass { Plain, TimeBlur };

struct StreamParticle {
    Vector3 direction;
    Vector3 position;
    float birth = 0.0f;
    float lifetime = 0.0f;
    float alpha = 1.0f;
};

// One stream of particles from a source light to a destination light.
struct ParticleStream {
    CLight* source = nullptr;
    CLight* destination = nullptr;
    Vector3 sourcePosition;
    Vector3 destinationPosition;
    int count = 0;
    std::string textureName;
    CTexture* texture = nullptr;
    std::vector<StreamParticle> particles;
    std::vector<float> points;  // x, y, z per particle, for the device's batch visibility test
    std::vector<uint8_t> visible;
};

class CScene {
public:
    explicit CScene(CRenderDevice* device);
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Reads the file and runs every step after it; failures throw with their messages.
    void Load(const std::string& path);
    // Only the file's objects as its chunks give them: no name flags, no steps after loading.
    void ReadFile(const std::string& path);

    // Look-ups compare names exactly; null when nothing matches.
    CMeshe* FindMeshe(const std::string& name) const;
    CLight* FindLight(const std::string& name) const;
    C3DObjectAnim* FindObject(const std::string& name) const;
    CMaterial* FindMaterial(const std::string& name) const;
    // Logs every camera's name on the way; a missing camera is an error.
    CCamera* GetCamera(const std::string& name) const;
    void SetCurrentCamera(const std::string& name);
    void SetCurrentCamera(CCamera* camera) { m_currentCamera = camera; }
    static std::string GetUserProperty(const C3DObject* object, const std::string& key, const std::string& fallback) {
        return object->GetUserProperty(key, fallback);
    }

    CRenderDevice* GetDevice() const { return m_device; }
    const std::string& GetName() const { return m_name; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    CCamera* GetCurrentCamera() const { return m_currentCamera; }
    int GetFaceTotal() const { return m_faceTotal; }
    int GetVertexTotal() const { return m_vertexTotal; }
    int GetBatchBlockCount() const { return m_batchBlocks; }

    // One frame of animation at a scene time in frames (kSameFrameAsLastTime: the frame used last time): the camera,
    // every animated object, the dynamic lights and the levels of detail. Answers the frame used.
    float Animate(float time);
    // The frame a scene time stands for: the time wrapped into the scene's length; kSameFrameAsLastTime repeats
    // the last.
    float ResolveFrame(float time);
    // The frame the scene was last animated at.
    float GetLastFrame() const { return m_lastFrame; }
    // The current camera's place, field of view, roll and target at the frame, with the offsets the
    // player and the modifiers set, handed to the device. A negative time leaves the camera alone.
    void AnimateCamera(float time, float frame);
    // World matrices, hierarchy, and the vertices of deforming meshes at the frame.
    void UpdateObjects(float frame);
    // The dynamic lights at the frame, as device lights 0, 1...; lighting on when there is one.
    void SetDynamicLights(float frame);
    // Shows the level of each level-of-detail set that suits its distance from the device's camera.
    void SelectLevelsOfDetail();

    // The show time of the frame the scene is loaded or drawn in: particle streams are born at it and halos fade
    // by it. Its owner sets it before Load and before each Draw.
    void SetShowTime(float now) { m_showTime = now; }
    float GetShowTime() const { return m_showTime; }

    // Drawing. Loads every material's textures and every halo texture (once, before the first frame).
    void Prepare();
    // One scene frame at a time in frames (kSameFrameAsLastTime: the frame used last time); answers the frame drawn.
    // KeepFaces draws the mirrors with the faces the last Draw rendered: for a second view of the frame
    // just drawn, whose faces would come out the same (they are seen from the mirrors, not the camera).
    enum class Mirrors { Render, KeepFaces };
    float Draw(float time, Mirrors mirrors = Mirrors::Render);
    void SetDrawPass(ScenePass pass) { m_drawPass = pass; }
    ScenePass GetDrawPass() const { return m_drawPass; }
    void SetBlur(float frameOffset, int imageCount) {
        m_blurFrameOffset = frameOffset;
        m_blurImageCount = imageCount;
    }
    // Lighting on when the scene has dynamic lights, then the opaque meshes and the blended ones.
    void DrawPlainPass();
    // The plain pass, then ghosts of the camera's coming frames blended over it.
    void DrawTimeBlurPass(float frame);
    // Meshes in view drawn (boxes in white when shown); the others only as red boxes when shown.
    void DrawMesheList(const std::vector<CMeshe*>& list);
    void DrawMeshe(CMeshe* meshe);
    void DrawBox(const CMeshe* meshe, uint32_t color);
    // Depth alone of every mesh drawn this frame, last mesh first.
    void DrawDepthOnly();
    // The mesh's box against this frame's view, with the near and far plane tests as switched; a
    // box round the camera is always in view. Conservative: never false for a box partly in view.
    bool IsBoxInView(const CMeshe* meshe) const;
    // Records the mesh's device state block, or takes the block already held for its flag combination.
    void BuildMesheStateBlock(CMeshe* meshe);
    int GetSceneStateBlock() const { return m_sceneStateBlock; }
    int GetDrawnMesheCount() const { return m_drawnMeshes; }
    int GetDrawnFaceCount() const { return m_drawnFaces; }
    const Matrix16& GetViewProjection() const { return m_viewProjection; }
    // The camera position of this frame.
    const Vector3& GetCameraPosition() const { return m_cameraPosition; }

    bool showBoxes = true;
    bool showFaceCount = true;
    bool ghostPass = false;
    int ghostAlpha = 255;
    bool nearPlaneTest = true;
    bool farPlaneTest = true;
    // When set, the view comes from this camera and the current one is drawn as a line.
    CCamera* observerCamera = nullptr;
    std::vector<CLight*> haloLights;

    // Adding objects (the loader): the scene owns what it is given.
    CMeshe* AddMeshe(std::unique_ptr<CMeshe> meshe);
    CCamera* AddCamera(std::unique_ptr<CCamera> camera, std::unique_ptr<CCameraTarget> target);
    CLight* AddLight(std::unique_ptr<CLight> light);
    C3DObjectAnim* AddDummy(std::unique_ptr<C3DObjectAnim> dummy);
    CMaterial* AddMaterial(std::unique_ptr<CMaterial> material);
    CObjectTracks* AddTracks(std::unique_ptr<CObjectTracks> tracks);
    void SetFrameCount(uint32_t frames) { m_frameCount = frames; }
    void AddTotals(int vertices, int faces) {
        m_vertexTotal += vertices;
        m_faceTotal += faces;
    }

    // Lists.
    std::vector<CMeshe*> meshes;  // after loading: opaque first, Alpha and SrcAlpha last
    std::vector<CMeshe*> staticMeshes;
    std::vector<C3DObjectAnim*> animatedObjects;
    std::vector<CMeshe*> mirrorMeshes;
    std::vector<CMeshe*> plainMeshes;
    std::vector<CMeshe*> blendedMeshes;
    std::vector<CLight*> lights;
    std::vector<CLight*> dynamicLights;
    std::vector<CCamera*> cameras;
    std::vector<CCameraTarget*> cameraTargets;
    std::vector<CMaterial*> materials;
    std::vector<CObjectTracks*> trackSets;
    std::vector<C3DObjectAnim*> namedObjects;
    std::vector<CMeshe*> lodRoots;
    std::vector<ParticleStream> particleStreams;

    Vector3 boxMax, boxMin;
    // Set by the scene player and the modifiers.
    Vector3 cameraOffset, targetOffset;
    float fovOffset = 0.0f;
    float rollOffset = 0.0f;

private:
    // One texture Prepare loads: a material map's picture with its alpha map, or a halo light's
    // picture (empty when the light names none).
    struct TextureRequest {
        CMaterial* material;
        CLight* halo;
        std::string file;
        std::string alpha;
    };
    // What Prepare loads, in its order.
    std::vector<TextureRequest> TextureRequests() const;
    // Starts decoding the pictures Prepare will load on a worker, while the meshes are built.
    void DecodeTexturesAhead();

    // The steps after the file is read, in their order.
    void CollectDynamicLights();
    void MatchMaterials();
    void MatchTracks();
    void MatchParents();
    void SplitDrawLists();
    void BuildParticleStreams();
    void BuildMorphSets();
    void SortStaticAndAnimated();
    void BuildLevelsOfDetail();
    void CreateMirrors();
    void UploadMeshes();
    void ComputeBox();
    void RecordStateBlocks();
    void SortBlendedMeshes();
    void DrawMirrors();
    void DrawObserverCamera(float frame);
    void SetObserverView(CRenderDevice* device);
    void DrawHalos(float time);
    void SpawnParticles(ParticleStream& stream);
    void DrawParticleStreams();
    void SetMaterialAndTextures(CMeshe* meshe);
    void LogStatistics(double loadingSeconds) const;

    // The per-frame update, step by step.
    void UpdateLocalTransform(C3DObjectAnim* object, float frame);
    void CombineWithParents(C3DObjectAnim* object);
    void DeformMeshe(CMeshe* meshe, float frame);
    // What drawing adds to the update: sprites turned to the camera, and the generated second
    // texture coordinates of EnvMap and BinMap meshes.
    void FaceCamera(CMeshe* meshe);
    void GenerateTextureCoordinates(CMeshe* meshe, float frame);

    CRenderDevice* m_device;
    std::string m_name;
    uint32_t m_frameCount = 0;
    CCamera* m_currentCamera = nullptr;
    float m_lastFrame = 0.0f;
    std::vector<C3DObjectAnim*> m_combineChain;  // kept between frames to spare allocations
    int m_faceTotal = 0;
    int m_vertexTotal = 0;
    int m_batchBlocks = 0;

    int m_sceneStateBlock = -1;
    Matrix16 m_viewProjection = Identity();
    Vector3 m_cameraPosition;
    float m_showTime = 0.0f;
    ScenePass m_drawPass = ScenePass::Plain;
    float m_blurFrameOffset = 1.0f;
    int m_blurImageCount = 3;
    int m_drawnMeshes = 0;
    int m_drawnFaces = 0;
    int m_enabledLights = 0;
    bool m_prepared = false;
    CPicturePrefetch m_decodedAhead;
    bool m_lightsCutWarned = false;
    CBitmapFont* m_font = nullptr;

    std::vector<std::unique_ptr<C3DObjectAnim>> m_objects;
    std::vector<std::unique_ptr<CMaterial>> m_materials;
    std::vector<std::unique_ptr<CObjectTracks>> m_trackSets;
};
