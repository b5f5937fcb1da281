// DepthEffect: near meshes take the last maps, far ones the first, with the figures printed on screen.
#include "modifiers/depth_effect.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

#include "base/log.h"
#include "modifiers/anim_gfx.h"
#include "render/bitmap_font.h"
#include "render/device.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {
// Gives each mesh of the scene a material chosen by its distance along the view direction. Init
// builds one material per listed image and hands it to the scene; the Effect parameter selects the
// member function that PreRender calls on every frame. That function works out the camera's place
// for the frame, assigns the materials and prints its last figures.
constexpr const char* kFontFile = "font1.png";
constexpr int32_t kEffectParam = 10300;

// Without position keys there is no track to evaluate, so the fixed place is used.
Vector3 CameraPlaceAt(const C3DObjectAnim* object, const Vector4& fixed, float frame) {
    return object->HasPositionKeys() ? object->GetPosition(frame) : ToVector3(fixed);
}
}  // namespace

CDepthEffect::CDepthEffect(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("ObjetName", &m_objectName);
    BindString("Texture", &m_textureName);
    BindString("AlphaTexture", &m_alphaTextureName);
    // The Effect text is read again to pick the operation at once, also when an UPDATE sets it.
    AddAccessorParam(
        kEffectParam, [this] { return std::to_string(m_effect); }, [this](const std::string& value) { return SelectEffect(value); },
        "Effect");
    BindInt("AlphaType", &m_alphaType);
    BindFloat("MaxIntensity", &m_maxIntensity);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("RenderType", &m_renderType);
    BindFloat("MaxZ", &m_maxZ);
}

// Text that holds no number counts as 0. An index outside the table is logged and leaves the
// effect and operation as they were, yet still returns true, so the value is not refused.
bool CDepthEffect::SelectEffect(const std::string& value) {
    static const Operation kOperations[] = {&CDepthEffect::MapByDepth};
    int chosen = 0;
    std::sscanf(value.c_str(), "%i", &chosen);
    if (chosen < 0 || chosen >= static_cast<int>(std::size(kOperations))) {
        LogPrint("Warning : %s has no Effect %d, it keeps Effect %d", Describe().c_str(), chosen, m_effect);
        return true;
    }
    m_effect = chosen;
    m_operation = kOperations[chosen];
    return true;
}

void CDepthEffect::Init() {
    InitBase();
    // The same lists as MaterialAnim's: names apart by spaces, tabs or commas.
    std::vector<std::string> textures = SplitImageNames(m_textureName);
    std::vector<std::string> alphas = SplitImageNames(m_alphaTextureName);
    m_maps.clear();
    for (size_t i = 0; i < textures.size(); ++i) {
        auto material = std::make_unique<CMaterial>(m_device);
        char name[32];
        std::snprintf(name, sizeof(name), "Map %d", static_cast<int>(i));
        material->name = name;
        material->diffuse = {1, 1, 1, 1};
        material->emissive = {1, 1, 1, 1};
        material->textures.push_back(MakeTexture(m_device, textures[i], i < alphas.size() ? alphas[i] : ""));
        // The scene takes over the material; m_maps keeps only the pointer for MapByDepth.
        m_maps.push_back(m_scene->AddMaterial(std::move(material)));
    }
}

void CDepthEffect::PreRender(const FrameContext& frame) { (this->*m_operation)(); }

void CDepthEffect::MapByDepth() {
    const float frame = LocalSceneFrame();
    Vector3 eye = Vector3::FromArray(m_device->GetCameraPosition());
    Vector3 target = Vector3::FromArray(m_device->GetCameraTarget());
    if (const CCamera* camera = m_scene->GetCurrentCamera()) {
        // The scene camera is evaluated at this frame; the device's values remain only where there
        // is no camera or no target.
        eye = CameraPlaceAt(camera, camera->position, frame);
        if (camera->target) target = CameraPlaceAt(camera->target, camera->target->position, frame);
    }
    const Vector3 view = Normalize(target - eye);
    const int count = static_cast<int>(m_maps.size());
    float depth = 0.0f;
    int index = 0;
    for (CMeshe* meshe : m_scene->meshes) {
        // The absolute value treats a mesh 10 behind the eye like one 10 ahead.
        depth = std::fabs(Dot(meshe->GetPosition(frame) - eye, view));
        // In float first: a MaxZ of 0 or a far mesh would not fit an integer.
        float place = (m_maxZ - depth) / m_maxZ * static_cast<float>(count);
        // Written as a negation so that NaN, as from 0 / 0, also ends up at 0. With MaxZ 100 and 4
        // maps, depth 10 gives 3.6 and map 3, depth 60 gives 1.6 and map 1, and depth 150 gives -2
        // and map 0.
        if (!(place >= 0.0f)) place = 0.0f;
        index = place >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(place);
        if (count > 0) meshe->material = m_maps[static_cast<size_t>(index)];
    }
    // The figures are those of the last mesh in the list. Without maps the index printed is -1
    // once a mesh has been visited.
    if (CBitmapFont* font = m_device->GetFont(kFontFile)) {
        font->Print(nullptr, 10, 100, "fDist=%f", static_cast<double>(depth));
        font->Print(nullptr, 10, 130, "iCurrentMap=%i", index);
        font->Print(nullptr, 10, 150, "iNbMaps=%i", count);
    }
}
