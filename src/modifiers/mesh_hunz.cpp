// MeshHunz: the toon shader's constants are set per mesh from the device's matrices and camera.
#include "modifiers/mesh_hunz.h"

#include <memory>

#include "base/error.h"
#include "base/math/matrix.h"
#include "render/device.h"
#include "render/device_objects.h"
#include "render/texture.h"
#include "scene/material.h"
#include "scene/scene.h"

namespace {
// Constant registers the shader reads.
constexpr int kTransformRegister = 0;      // 0-3: world x view x projection, transposed
constexpr int kLightDirectionRegister = 4;  // the camera position normalised
constexpr int kInverseWorldRegister = 5;   // 5-8
constexpr int kValuesRegister = 9;         // (0, 0.5, 1, -1)
constexpr int kCameraRegister = 10;
constexpr int kWorldRegister = 11;          // 11-14
}  // namespace

CMeshHunz::CMeshHunz(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindBool("FullScene", &m_fullScene);
    BindString("Texture", &m_textureName);
    BindString("Light", &m_lightName);
}

void CMeshHunz::Init() {
    InitBase();
    std::vector<CMeshe*> targets;
    if (m_fullScene) {
        targets = m_scene->meshes;
    } else {
        CMeshe* meshe = FoundOrReport(m_scene->FindMeshe(m_objectName), "Cannot find object", m_objectName);
        targets.push_back(meshe);
    }
    auto material = std::make_unique<CMaterial>(m_device);
    material->name = "NoName";
    material->diffuse = {1, 1, 1, 1};
    material->emissive = {1, 1, 1, 1};
    material->specular = {1, 1, 1, 1};
    material->textures.push_back(MakeTexture(m_device, m_textureName, ""));
    m_material = m_scene->AddMaterial(std::move(material));
    // A missing light changes nothing: the shading follows the camera.
    m_light = m_scene->FindLight(m_lightName);
    // Loaded before any mesh is hooked, so that a shader that fails leaves the scene as it was.
    m_shader = m_device->LoadVertexShader(kShaderFile);
    for (CMeshe* meshe : targets) {
        if (m_fullScene) {
            m_remembered.emplace_back(meshe, meshe->material);
            meshe->material = m_material;
        }
        meshe->preDraw = this;
        m_hooked.push_back(meshe);
    }
}

void CMeshHunz::Release() {
    for (auto& [meshe, material] : m_remembered) meshe->material = material;
    m_remembered.clear();
    // The hook points at this modifier: it must not outlive it, and the buffers draw plainly again.
    for (CMeshe* meshe : m_hooked) {
        if (meshe->preDraw == this) meshe->preDraw = nullptr;
        if (CVertexBuffer* buffer = meshe->GetVertexBuffer()) buffer->SetVertexFormat(kRenderVertexFormat);
    }
    m_hooked.clear();
}

void CMeshHunz::BeforeDraw(CMeshe* meshe) {
    CRenderDevice* device = m_device;
    device->SetVertexShader(m_shader);
    const Vector3 camera = Vector3::FromArray(device->GetCameraPosition());
    const Vector3 direction = Normalize(camera);
    const float lightDirection[4] = {direction.x, direction.y, direction.z, 0.0f};
    const float cameraPosition[4] = {camera.x, camera.y, camera.z, 0.0f};
    const float values[4] = {0.0f, 0.5f, 1.0f, -1.0f};
    device->SetVertexShaderConstant(kLightDirectionRegister, lightDirection, 1);
    device->SetVertexShaderConstant(kCameraRegister, cameraPosition, 1);
    device->SetVertexShaderConstant(kValuesRegister, values, 1);

    const Matrix16& world = meshe->world;
    Matrix16 transform = Transpose(Multiply(Multiply(world, device->GetCachedView()), device->GetCachedProjection()));
    device->SetVertexShaderConstant(kTransformRegister, transform.data(), 4);
    Matrix16 inverse = Identity();
    Inverse(world, &inverse);
    Matrix16 inverseTransposed = Transpose(inverse);
    device->SetVertexShaderConstant(kInverseWorldRegister, inverseTransposed.data(), 4);
    Matrix16 worldTransposed = Transpose(world);
    device->SetVertexShaderConstant(kWorldRegister, worldTransposed.data(), 4);

    if (CVertexBuffer* buffer = meshe->GetVertexBuffer()) buffer->SetVertexFormat(static_cast<uint32_t>(m_shader));
    device->SetFiltering(0, false);
    device->SetFiltering(1, false);
    device->SetTextureAddress(0, 0, kAddressClamp);
    device->SetTextureAddress(0, 1, kAddressClamp);
}
