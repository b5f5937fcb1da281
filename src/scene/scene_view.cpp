// What drawing adds to a scene's per-frame update: the view test of mesh boxes, sprites turned to
// the camera, and the generated second texture coordinates of EnvMap and BinMap meshes.
#include <cmath>

#include "base/math/bounding_box.h"
#include "base/math/constants.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

enum Outcode : unsigned {
    kOutLeft = 1,
    kOutRight = 2,
    kOutBelow = 4,
    kOutAbove = 8,
    kOutNear = 16,
    kOutFar = 32,
};

}  // namespace

bool CScene::IsBoxInView(const CMeshe* meshe) const {
    Vector3 position = ToVector3(meshe->currentPosition);
    BoundingBox box;
    for (const Vector3& corner : meshe->transformedCorners) box.Extend(corner + position);
    const Vector3& eye = m_cameraPosition;
    if (eye.x > box.min.x && eye.x < box.max.x && eye.y > box.min.y && eye.y < box.max.y && eye.z > box.min.z &&
        eye.z < box.max.z)
        return true;
    // In clip space each plane is a linear test, so points behind the eye fall on the right sides too;
    // the box is out only when every point lies outside one same plane.
    unsigned common = ~0u;
    auto test = [&](const Vector3& point) {
        Vector4 clip = TransformHomogeneous(m_viewProjection, point);
        unsigned code = 0;
        if (clip.x < -clip.w) code |= kOutLeft;
        if (clip.x > clip.w) code |= kOutRight;
        if (clip.y < -clip.w) code |= kOutBelow;
        if (clip.y > clip.w) code |= kOutAbove;
        if (nearPlaneTest && clip.z < 0.0f) code |= kOutNear;
        if (farPlaneTest && clip.z > clip.w) code |= kOutFar;
        common &= code;
    };
    for (const Vector3& corner : meshe->transformedCorners) test(corner + position);
    test(meshe->boxCenter + position);
    return common == 0;
}

void CScene::FaceCamera(CMeshe* meshe) {
    if (!m_device) return;
    Matrix16 rotation = m_device->GetCachedView();
    SetTranslation(rotation, {});
    Matrix16 inverse;
    if (!Inverse(rotation, &inverse)) return;
    Vector3 translation = GetTranslation(meshe->world);
    meshe->world = Multiply(meshe->world, inverse);
    SetTranslation(meshe->world, translation);
}

void CScene::GenerateTextureCoordinates(CMeshe* meshe, float frame) {
    if (meshe->HasFlags(kFlagEnvMap)) {
        const Matrix16& vp = m_viewProjection;
        Vector3 across{vp[0], vp[4], vp[8]};
        Vector3 up{vp[1], vp[5], vp[9]};
        for (RenderVertex& vertex : meshe->sourceVertices) {
            Vector3 normal{vertex.nx, vertex.ny, vertex.nz};
            vertex.u1 = (Dot(normal, across) + 1.0f) * 0.5f;
            vertex.v1 = (1.0f - Dot(normal, up)) * 0.5f;
        }
        return;
    }
    if (!meshe->HasFlags(kFlagBinMap) || lights.empty()) return;
    const CLight* light = lights.front();
    Vector3 from = light->HasPositionKeys() ? light->GetPosition(frame) : light->position;
    Vector3 direction = ToVector3(meshe->staticPosition) - from;
    float length = Length(direction);
    // A light sitting on the mesh gives no direction to project along.
    if (length <= 0.0f) return;
    float yaw = std::atan2(direction.x, direction.z);
    float pitch = std::asin(std::fmin(1.0f, std::fmax(-1.0f, direction.y / length)));
    // Roll, then pitch, then yaw: the projector looks from the light towards the mesh.
    Matrix16 projector = Multiply(RotationX(pitch - kHalfPi), RotationY(yaw));
    Vector3 across{projector[0], projector[4], projector[8]};
    Vector3 up{projector[1], projector[5], projector[9]};
    for (RenderVertex& vertex : meshe->sourceVertices) {
        Vector3 normal{vertex.nx, vertex.ny, vertex.nz};
        vertex.u1 = (0.2f * Dot(normal, across) + 1.0f) * 0.5f;
        vertex.v1 = (1.0f - 0.2f * Dot(normal, up)) * 0.5f;
    }
}
