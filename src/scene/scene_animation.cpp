// A scene's animation at a frame: the frame a time stands for, the camera, world matrices through
// the hierarchy, deforming meshes, dynamic lights and the choice of levels of detail.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/math/quaternion.h"
#include "render/device.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t kDeformingFlags = kFlagNormals | kFlagEnvMap | kFlagBinMap | kFlagMorphSource | kFlagSkinned;

}  // namespace

float CScene::Animate(float time) {
    float frame = ResolveFrame(time);
    AnimateCamera(time, frame);
    if (m_device) {
        // The view tests and the blended order of this frame see the camera just applied.
        m_viewProjection = Multiply(m_device->GetCachedView(), m_device->GetCachedProjection());
        m_cameraPosition = Vector3::FromArray(m_device->GetCameraPosition());
    }
    UpdateObjects(frame);
    SetDynamicLights(frame);
    SelectLevelsOfDetail();
    return frame;
}

float CScene::ResolveFrame(float time) {
    if (time == kSameFrameAsLastTime) return m_lastFrame;
    // A scene without frames stands still on frame 0 rather than dividing by zero.
    m_lastFrame = m_frameCount == 0 ? 0.0f : std::fmod(time, float(m_frameCount));
    return m_lastFrame;
}

void CScene::AnimateCamera(float time, float frame) {
    if (time < 0.0f || !m_currentCamera || !m_device) return;
    const CCamera* camera = m_currentCamera;
    const CObjectTracks* tracks = camera->GetTracks();
    Vector3 position = camera->HasPositionKeys() ? EvaluateVector(tracks->position, frame) + cameraOffset
                                                 : ToVector3(camera->staticPosition);
    float fov = tracks && !tracks->fov.empty() ? EvaluateScalar(tracks->fov, frame) + fovOffset : camera->fov;
    float roll = tracks && !tracks->roll.empty() ? EvaluateScalar(tracks->roll, frame) + rollOffset : camera->roll;
    float values[4] = {0, 0, 0, 0};  // the device takes x, y, z, w
    position.ToArray(values);
    m_device->SetCameraPosition(values);
    m_device->SetFov(fov);
    m_device->SetRoll(roll);
    if (const CCameraTarget* target = camera->target) {
        Vector3 aim = target->HasPositionKeys() ? EvaluateVector(target->GetTracks()->position, frame)
                                                : ToVector3(target->staticPosition);
        (aim + targetOffset).ToArray(values);
        m_device->SetCameraTarget(values);
    }
    m_device->ApplyCamera();
}

void CScene::UpdateObjects(float frame) {
    for (C3DObjectAnim* object : animatedObjects) {
        object->world = Identity();
        object->updatedThisFrame = false;
        object->combinedThisFrame = false;
    }
    for (C3DObjectAnim* object : animatedObjects) UpdateLocalTransform(object, frame);
    for (C3DObjectAnim* object : animatedObjects) CombineWithParents(object);
    for (C3DObjectAnim* object : animatedObjects) object->currentPosition = ToVector4(GetTranslation(object->world));

    for (CMeshe* meshe : staticMeshes) {
        SetTranslation(meshe->world, ToVector3(meshe->currentPosition));
        bool drawn = (!meshe->HasFlags(kFlagMorphTarget) && IsBoxInView(meshe)) || meshe->HasFlags(kFlagSkinned);
        if (drawn)
            meshe->AddFlags(kFlagDrawn);
        else
            meshe->ClearFlags(kFlagDrawn);
    }

    for (auto it = meshes.rbegin(); it != meshes.rend(); ++it) {
        CMeshe* meshe = *it;
        if (meshe->HasFlags(kFlagSprite)) FaceCamera(meshe);
        if (meshe->HasFlags(kFlagDrawn) && !meshe->HasFlags(kFlagHide) && meshe->HasFlags(kDeformingFlags))
            DeformMeshe(meshe, frame);
    }
}

void CScene::UpdateLocalTransform(C3DObjectAnim* object, float frame) {
    if (object->updatedThisFrame) return;
    if (const CObjectTracks* tracks = object->GetTracks()) {
        Matrix16 local = Identity();
        if (!tracks->rotation.empty()) local = RotationQuaternion(EvaluateRotation(tracks->rotation, frame));
        if (!tracks->scale.empty()) {
            Vector3 scale = EvaluateVector(tracks->scale, frame);
            local = Multiply(local, Scaling(scale.x, scale.y, scale.z));
        }
        if (!tracks->position.empty()) {
            Vector3 position = EvaluateVector(tracks->position, frame);
            SetTranslation(local, position);
            object->updatePosition = ToVector4(position);
        }
        // The world matrix was reset to the identity: the local transform is all it holds so far.
        object->world = local;
    }
    if (!object->HasPositionKeys()) SetTranslation(object->world, ToVector3(object->staticPosition));
    object->updatedThisFrame = true;
}

void CScene::CombineWithParents(C3DObjectAnim* object) {
    // Up to the first ancestor already combined, then back down so that each parent is complete
    // before its children use it. The walk marks as it goes, so a loop of parents cannot hold it.
    m_combineChain.clear();
    for (C3DObjectAnim* link = object; link && link->updatedThisFrame && !link->combinedThisFrame;
         link = link->GetParent()) {
        link->combinedThisFrame = true;
        m_combineChain.push_back(link);
    }
    for (auto it = m_combineChain.rbegin(); it != m_combineChain.rend(); ++it) {
        C3DObjectAnim* child = *it;
        C3DObjectAnim* parent = child->GetParent();
        // Objects outside the animated list never move, and their children's positions are whole.
        if (!parent || !parent->updatedThisFrame) continue;
        if (it == m_combineChain.rbegin() &&
            std::find(m_combineChain.begin(), m_combineChain.end(), parent) != m_combineChain.end())
            continue;
        child->world = Multiply(child->world, parent->world);
    }
}

void CScene::DeformMeshe(CMeshe* meshe, float frame) {
    if (meshe->sourceVertices.empty()) return;
    if (meshe->HasFlags(kFlagMorphSource)) meshe->Morph(frame);
    if (meshe->HasFlags(kFlagSkinned)) meshe->Skin(frame);
    // Normals after the vertices moved: those of the pose drawn, not of the frame before.
    if (meshe->HasFlags(kFlagNormals)) meshe->RecomputeNormals();
    if (meshe->HasFlags(kFlagEnvMap | kFlagBinMap)) GenerateTextureCoordinates(meshe, frame);
    meshe->UploadVertices();
}

void CScene::SetDynamicLights(float frame) {
    if (!m_device) return;
    int index = 0;
    for (CLight* light : dynamicLights) {
        // The device has a fixed number of light slots: the lights beyond them are left out.
        if (index >= kLightCount) {
            if (!m_lightsCutWarned)
                LogPrint("Warning : Scene [%s] has %d dynamic lights, the device takes %d; the others are left out.",
                         m_name.c_str(), int(dynamicLights.size()), kLightCount);
            m_lightsCutWarned = true;
            break;
        }
        if (const CObjectTracks* tracks = light->GetTracks()) {
            light->position = ToVector3(light->currentPosition);
            if (light->targetTracks && !light->targetTracks->position.empty())
                light->targetPosition = EvaluateVector(light->targetTracks->position, frame);
            if (!tracks->color.empty()) light->color = EvaluateVector(tracks->color, frame);
            if (!tracks->outerCone.empty()) light->outerCone = EvaluateScalar(tracks->outerCone, frame);
            if (!tracks->innerCone.empty()) light->innerCone = EvaluateScalar(tracks->innerCone, frame);
        }
        RenderLight device;
        device.spot = light->spot;
        light->position.ToArray(device.position);
        light->targetPosition.ToArray(device.target);
        light->color.ToArray(device.color);
        device.range = light->range;
        device.attenuation[0] = light->attenuation0;
        device.attenuation[1] = light->attenuation1;
        device.attenuation[2] = light->attenuation2;
        device.innerCone = light->innerCone;
        device.outerCone = light->outerCone;
        m_device->EnableLight(index, true);
        m_device->SetLight(index, &device);
        ++index;
    }
    m_enabledLights = index;
    m_device->EnableLighting(!dynamicLights.empty());
}

void CScene::SelectLevelsOfDetail() {
    if (!m_device || lodRoots.empty()) return;
    Vector3 camera = Vector3::FromArray(m_device->GetCameraPosition());
    for (CMeshe* root : lodRoots) {
        const std::vector<CMeshe*>& levels = root->lodLevels;
        if (levels.empty()) continue;
        // Whole units, as the switch distances are; kept a float so that far cameras cannot overflow.
        float distance = std::trunc(Distance(camera, ToVector3(root->currentPosition)));
        size_t shown = levels.size() - 1;
        if (float(levels[0]->lodDistance) >= distance) {
            shown = 0;
        } else {
            for (size_t level = 1; level < levels.size(); ++level) {
                if (float(levels[level]->lodDistance) >= distance && distance >= float(levels[level - 1]->lodDistance)) {
                    shown = level;
                    break;
                }
            }
        }
        for (CMeshe* level : levels) level->AddFlags(kFlagHide);
        levels[shown]->ClearFlags(kFlagHide);
    }
}
