// Drawing a scene frame through the device: the plain and time-blur passes, each mesh with its
// textures and material, boxes, the depth-only pass, the mirrors' cube faces, the observer camera
// and the face count.
#include <algorithm>
#include <cmath>

#include "base/math/constants.h"
#include "render/bitmap_font.h"
#include "render/device.h"
#include "render/device_objects.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

// Meshes with these flags may leave blending on or depth writes off, so DrawMeshe puts both back
// after drawing one, unless a ghost pass is running.
constexpr uint32_t kBlendResetFlags = kFlagAlpha | kFlagAlphaMap | kFlagFloor | kFlagSrcAlpha;
// Meshes with these flags use texture stage 1. SetMaterialAndTextures fills the stage for them,
// and DrawMeshe clears it again afterwards.
constexpr uint32_t kSecondStageFlags = kFlagEnvMap | kFlagMirror | kFlagBinMap;

constexpr uint32_t kBoxDrawnColor = 0xFFFFFF;
constexpr uint32_t kBoxCulledColor = 0xFF0000;

// The vertex starts out zeroed, so the normal and texture coordinates that a line does not use
// hold no garbage.
RenderVertex LineVertex(const Vector3& position, uint32_t color) {
    RenderVertex vertex{};
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
    vertex.diffuse = color;
    return vertex;
}

}  // namespace

// Animate has to run first: it sets the view-projection matrix, the drawn flags and the light
// slots that the later steps read. Without a device the scene is still animated and its frame
// returned, but nothing is drawn. Mirrors come before the main pass, because the meshes drawn
// there use the cube textures as they were filled for this frame.
float CScene::Draw(float time, Mirrors mirrors) {
    m_drawnMeshes = 0;
    m_drawnFaces = 0;
    float frame = Animate(time);
    SortBlendedMeshes();
    CRenderDevice* device = m_device;
    if (!device) return frame;
    if (device->HasCubeMaps() && mirrors == Mirrors::Render) DrawMirrors();
    // The drawn flags were already settled in Animate with the scene's own camera. Moving the view
    // to the observer only now lets it look at what that camera keeps and culls.
    if (observerCamera) DrawObserverCamera(frame);
    device->SetFiltering(0, true);
    device->SetFiltering(1, true);
    if (m_drawPass == ScenePass::TimeBlur)
        DrawTimeBlurPass(frame);
    else
        DrawPlainPass();
    DrawHalos(time);
    DrawParticleStreams();
    if (showFaceCount) {
        if (!m_font) m_font = device->GetFont("font1.png");
        m_font->Print(nullptr, 200, 10, "%d/%d", m_drawnFaces, m_faceTotal);
    }
    device->SetAlphaOp(1, kAlphaOpDisable);
    device->SetTexture(1, nullptr);
    // SetDynamicLights filled slots 0 to m_enabledLights - 1. They are switched off here so that
    // they do not light whatever is drawn after the scene, and the next Animate enables them
    // again.
    if (m_enabledLights > 0) {
        device->EnableLighting(false);
        for (int light = 0; light < m_enabledLights; ++light) device->EnableLight(light, false);
    }
    return frame;
}

// Orders blended meshes from far to near, so that each one blends over what lies behind it. It
// needs the m_viewProjection of the current frame and so runs after Animate.
void CScene::SortBlendedMeshes() {
    const Matrix16& vp = m_viewProjection;
    for (CMeshe* meshe : blendedMeshes) {
        const Vector4& p = meshe->currentPosition;
        // Only the z part of the transform is worked out. Its constant term is left out because it
        // is the same for every mesh and cannot change the order.
        meshe->depth = p.x * vp[2] + p.y * vp[6] + p.z * vp[10];
    }
    // Larger depths come first: 12 is drawn before 5. A stable sort keeps meshes of equal depth in
    // their previous order, so they do not swap places from frame to frame and flicker.
    std::stable_sort(blendedMeshes.begin(), blendedMeshes.end(),
                     [](const CMeshe* a, const CMeshe* b) { return a->depth > b->depth; });
}

// Fills six cube faces for each mirror that has a cube texture, looking out from the mirror's
// static position. Two such mirrors mean twelve walks through the mesh list. The members and
// device state it borrows for this are put back at the end, since the main pass relies on them.
void CScene::DrawMirrors() {
    struct CubeFace {
        Vector3 direction, up;
    };
    // The order is +x, -x, +y, -y, +z, -z, and the position in the table is the index given to
    // SetCubeFace. The two y faces take their up vector along z, because an up vector parallel to
    // the viewing direction gives no usable view matrix.
    static constexpr CubeFace kFaces[6] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
                                           {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
    if (mirrorMeshes.empty()) return;
    CRenderDevice* device = m_device;
    Matrix16 projection;
    // A quarter turn each way fills a face exactly; the device keeps its own field of view and aspect.
    if (!PerspectiveMatrix(kHalfPi, 1.0f, device->GetNearPlane(), device->GetFarPlane(), &projection)) return;
    // The frame goes on where it was being drawn: the screen, or a layer's own texture.
    CTexture* frameTarget = device->GetState().renderTarget;
    // Both members are overwritten for every face, so the camera's values are kept here for the
    // passes that follow.
    const Matrix16 cameraViewProjection = m_viewProjection;
    const Vector3 cameraPosition = m_cameraPosition;
    for (CMeshe* mirror : mirrorMeshes) {
        if (!mirror->cubeTexture) continue;
        Vector3 eye = ToVector3(mirror->staticPosition);
        for (int face = 0; face < 6; ++face) {
            mirror->cubeTexture->SetCubeFace(face);
            Matrix16 view = LookAlongMatrix(eye, kFaces[face].direction, kFaces[face].up);
            device->SetViewMatrix(view.data());
            device->SetProjectionMatrix(projection.data());
            // The view test sees through the face, from the mirror.
            m_viewProjection = Multiply(view, projection);
            m_cameraPosition = eye;
            // The drawn flag is not used here: it was decided for the camera's view, and a mesh
            // outside that view can still show in a mirror. The mirror itself is left out, as
            // drawing it would bind the very cube texture being rendered to.
            for (CMeshe* meshe : meshes)
                if (meshe != mirror && !meshe->HasFlags(kFlagHide) && IsBoxInView(meshe)) DrawMeshe(meshe);
        }
    }
    m_viewProjection = cameraViewProjection;
    m_cameraPosition = cameraPosition;
    // The view and projection set last belong to a cube face, so the camera has to be applied
    // again before the main pass.
    device->ApplyCamera();
    device->SetRenderTarget(frameTarget);
}

void CScene::DrawObserverCamera(float frame) {
    CRenderDevice* device = m_device;
    const CCamera* camera = m_currentCamera;
    if (camera) {
        Vector3 eye = camera->HasPositionKeys() ? EvaluateVector(camera->GetTracks()->position, frame)
                                                : ToVector3(camera->staticPosition);
        Vector3 aim;
        if (const CCameraTarget* target = camera->target)
            aim = target->HasPositionKeys() ? EvaluateVector(target->GetTracks()->position, frame)
                                            : ToVector3(target->staticPosition);
        RenderVertex line[2] = {LineVertex(eye, 0x00FF00), LineVertex(aim, 0xFFFFFF)};
        // The observer's view must be in place before the line is drawn. The identity world matrix
        // that follows is right because both ends of the line are already in world coordinates.
        SetObserverView(device);
        Matrix16 identity = Identity();
        device->SetWorldMatrix(identity.data());
        device->Draw(kLineList, line, 2);
        return;
    }
    SetObserverView(device);
}

// Reads observerCamera without a check, so callers must make sure it is set, as Draw does. It uses
// static values and no tracks, which keeps the observer still while the scene's camera moves.
void CScene::SetObserverView(CRenderDevice* device) {
    // The device takes four floats (x, y, z, w).
    float values[4] = {0, 0, 0, 0};
    ToVector3(observerCamera->staticPosition).ToArray(values);
    device->SetCameraPosition(values);
    if (observerCamera->target) {
        ToVector3(observerCamera->target->staticPosition).ToArray(values);
        device->SetCameraTarget(values);
    }
    device->SetRoll(observerCamera->roll);
    device->SetFov(observerCamera->fov);
    device->ApplyCamera();
}

void CScene::DrawPlainPass() {
    // DrawDepthOnly turns lighting off, so each time-blur ghost needs it turned on again here.
    if (!dynamicLights.empty()) m_device->EnableLighting(true);
    DrawMesheList(plainMeshes);
    DrawMesheList(blendedMeshes);
}

// Draws the frame normally, then blends ghosts of it on top, each seen from the camera at a later
// or earlier frame according to the sign of m_blurFrameOffset.
void CScene::DrawTimeBlurPass(float frame) {
    CRenderDevice* device = m_device;
    ghostPass = false;
    DrawPlainPass();
    ghostPass = true;
    // The depth of the normal pass would hide parts of the first ghost. Clearing it, and clearing
    // again after each ghost, lets each image be depth-tested only against itself.
    device->Clear(kClearDepthOnly);
    device->EnableAlphaBlend(true);
    device->EnableZWrite(true);
    int count = std::max(m_blurImageCount, 0);
    for (int i = 1; i <= count; ++i) {
        // The frame wraps round at the end of the scene: from frame 98 of 100 with an offset of 1,
        // the ghosts use frames 99, 0 and 1.
        float ghostFrame = frame + m_blurFrameOffset * float(i);
        if (m_frameCount > 0) ghostFrame = std::fmod(ghostFrame, float(m_frameCount));
        // Only the camera moves: the objects stay as they were updated for this frame.
        AnimateCamera(ghostFrame, ghostFrame);
        // The depth-only pass first finds the nearest surfaces. The colour pass then uses
        // less-or-equal, so those same surfaces pass the test while anything behind them does not
        // show through the translucent ghost.
        device->SetZFunc(kCompareLess);
        DrawDepthOnly();
        // Later ghosts are fainter: with three of them the values are 255, 170 and 85. The
        // division is whole-number, and a count of zero never reaches it because the loop does not
        // run.
        ghostAlpha = 255 - (255 / count) * (i - 1);
        device->SetZFunc(kCompareLessEqual);
        DrawPlainPass();
        device->Clear(kClearDepthOnly);
    }
    device->EnableAlphaBlend(false);
}

void CScene::DrawMesheList(const std::vector<CMeshe*>& list) {
    CRenderDevice* device = m_device;
    for (CMeshe* meshe : list) {
        if (!meshe->HasFlags(kFlagDrawn) || meshe->HasFlags(kFlagHide)) {
            if (showBoxes) {
                device->SetWorldMatrix(meshe->world.data());
                device->SetTexture(0, nullptr);
                device->SetTexture(1, nullptr);
                DrawBox(meshe, kBoxCulledColor);
            }
            continue;
        }
        if (showBoxes) {
            device->SetTexture(0, nullptr);
            device->SetTexture(1, nullptr);
            DrawBox(meshe, kBoxDrawnColor);
        }
        DrawMeshe(meshe);
        ++m_drawnMeshes;
        // Each ghost of a time-blur frame comes through here again, so its meshes and faces add to
        // the totals. Meshes drawn into mirrors do not, as DrawMirrors calls DrawMeshe directly.
        m_drawnFaces += meshe->faceCount;
    }
}

// State is layered, and the later layer wins: the scene's state block, the mesh's own block, its
// material and textures, the ghost settings, and last the preDraw hook.
void CScene::DrawMeshe(CMeshe* meshe) {
    CRenderDevice* device = m_device;
    // Fog and lighting are read before any state block is applied, since a block may change them
    // and the end of the method has to turn back on what was on at entry.
    bool fog = device->IsFogOn();
    bool lighting = device->IsLightingOn();
    device->ApplyStateBlock(m_sceneStateBlock);
    if (meshe->HasFlags(kFlagNoFog) && fog) device->EnableFog(false);
    device->SetWorldMatrix(meshe->world.data());
    if (ghostPass) {
        SetBlend(device, BlendPreset::Alpha);
    }
    if (meshe->stateBlock != -1) device->ApplyStateBlock(meshe->stateBlock);
    SetMaterialAndTextures(meshe);
    // This comes after the material and the mesh's own state block, either of which could undo it.
    // The ghost's opacity goes into the top byte of the texture factor: 170 becomes 0xAA000000.
    if (ghostPass) {
        device->EnableAlphaBlend(true);
        device->SetAlphaOp(0, kAlphaOpBlendFactorAlpha);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgTextureFactor);
        device->SetTextureFactor(static_cast<uint32_t>(ghostAlpha & 0xFF) << 24);
    }
    if (meshe->preDraw) meshe->preDraw->BeforeDraw(meshe);
    if (CVertexBuffer* buffer = meshe->GetVertexBuffer()) buffer->DrawIndexed();
    bool mirror = device->HasCubeMaps() && meshe->HasFlags(kFlagMirror);
    if (mirror) device->EnableEnvironmentMap(1, false);
    // In a ghost pass blending has to stay on from mesh to mesh; DrawTimeBlurPass turns it off
    // once all ghosts are drawn.
    if (meshe->HasFlags(kBlendResetFlags) && !ghostPass) {
        device->EnableAlphaBlend(false);
        device->EnableZWrite(true);
    }
    // Without this the next mesh would be drawn with this one's second texture still on stage 1.
    if (meshe->HasFlags(kSecondStageFlags)) {
        device->SetAlphaOp(1, kAlphaOpDisable);
        device->SetColorOp(1, kColorOpModulate);
        device->SetColorArg1(1, kColorArgTexture);
        device->SetColorArg2(1, kColorArgDiffuse);
        device->SetTexture(1, nullptr);
    }
    if (fog) device->EnableFog(true);
    if (lighting) device->EnableLighting(true);
}

void CScene::SetMaterialAndTextures(CMeshe* meshe) {
    CRenderDevice* device = m_device;
    const CMaterial* material = meshe->material;
    if (material && !material->textures.empty()) {
        device->SetTexture(0, material->textures[0]);
        CTexture* second = nullptr;
        if (meshe->HasFlags(kSecondStageFlags)) {
            // A mirror's cube texture takes precedence over a second material map. If there is
            // neither, stage 1 is given no texture.
            if (meshe->HasFlags(kFlagMirror))
                second = meshe->cubeTexture;
            else if (material->textures.size() > 1)
                second = material->textures[1];
        }
        device->SetTexture(1, second);
    } else {
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
    }
    if (material && material->wireframe) device->SetFillMode(kFillWireframe);
    if (material && material->flat) device->SetShadeMode(kShadeFlat);
    // Material colours only matter to lighting, so an unlit mesh is done at this point.
    if (!device->IsLightingOn()) return;
    MaterialColors colors{};
    if (material) {
        std::copy(material->diffuse.begin(), material->diffuse.end(), colors.diffuse);
        std::copy(material->diffuse.begin(), material->diffuse.end(), colors.ambient);
        std::copy(material->emissive.begin(), material->emissive.end(), colors.emissive);
        std::copy(material->specular.begin(), material->specular.end(), colors.specular);
        colors.specularLevel = material->specularLevel;
        colors.specularPower = material->specularPower;
    } else {
        // A lit mesh without a material gets 1 in the first component of each colour and zero
        // elsewhere, so it does not come out black.
        for (float* color : {colors.diffuse, colors.ambient, colors.emissive, colors.specular}) color[0] = 1.0f;
    }
    device->SetMaterial(&colors);
}

// Leaves its own world matrix on the device, so whoever draws the mesh next must set the mesh's
// matrix again, as DrawMeshe does.
void CScene::DrawBox(const CMeshe* meshe, uint32_t color) {
    // Edges between corners that differ in one coordinate (the corner index's bits are x, y, z).
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    Matrix16 world = Translation(ToVector3(meshe->staticPosition));
    m_device->SetWorldMatrix(world.data());
    RenderVertex lines[24];
    // Each edge fills two neighbouring vertices: edge 5 joins corners 1 and 3, which differ only
    // in y, and goes into lines[10] and lines[11].
    for (int edge = 0; edge < 12; ++edge)
        for (int end = 0; end < 2; ++end)
            lines[edge * 2 + end] = LineVertex(meshe->transformedCorners[size_t(kEdges[edge][end])], color);
    m_device->Draw(kLineList, lines, 24);
}

// Lays down depth without touching colour. The depth comparison is the caller's choice and must be
// set beforehand.
void CScene::DrawDepthOnly() {
    CRenderDevice* device = m_device;
    device->EnableZBuffer(true);
    device->EnableZWrite(true);
    device->EnableLighting(false);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetColorWriteMask(false, false, false, false);
    for (auto it = meshes.rbegin(); it != meshes.rend(); ++it) {
        CMeshe* meshe = *it;
        if (!meshe->HasFlags(kFlagDrawn)) continue;
        device->SetWorldMatrix(meshe->world.data());
        if (CVertexBuffer* buffer = meshe->GetVertexBuffer()) buffer->DrawIndexed();
    }
    // Colour writes must come back on, or the colour pass that follows would leave nothing on
    // screen.
    device->SetColorWriteMask(true, true, true, true);
}
