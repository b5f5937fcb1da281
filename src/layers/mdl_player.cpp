// The scene player layer ("MDLPlayer"): plays an MDL4 scene through a camera, with the scene
// modifiers its script blocks create, update and delete.
#include "layers/mdl_player.h"

#include <algorithm>
#include <cstdio>

#include "base/clock.h"
#include "base/error.h"
#include "base/random.h"
#include "engine/modifier_factory.h"
#include "layers/layer_common.h"
#include "render/device.h"
#include "scene/scene.h"

namespace {

constexpr float kFramesPerSecond = 30.0f;
constexpr int32_t kNoForcedFrame = -1;

}  // namespace

void CMDLPlayer::ReleaseThenDelete::operator()(CMDLModifier* modifier) const {
    modifier->Release();
    delete modifier;
}

CMDLPlayer::CMDLPlayer(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren)
    : CLayer(device, creationChildren), m_scene(std::make_unique<CScene>(device)) {
    char name[32];
    std::snprintf(name, sizeof name, "MDLPlayer Layer [%X]", CRandom::Short());
    m_name = name;
    BindString("MDLFile", &m_file);
    BindString("CurrentCamera", &m_cameraName, [this] {
        if (m_initialised) ChooseCamera();
    });
    BindFloat("NearPlane", &m_nearPlane);
    BindFloat("FarPlane", &m_farPlane);
    BindBool("ShowBBoxes", &m_showBoxes);
    BindBool("ShowMesheCount", &m_showFaceCount);
    BindInt("ForceFrame", &m_forceFrame);
    BindFloat("CameraStartTime", &m_cameraStartTime);
    BindBool("MotionBlur", &m_motionBlur, [this] { ApplyDrawPass(); });
    BindFloat("BlurTimeDecal", &m_blurFrameOffset, [this] { ApplyDrawPass(); });
    BindInt("BlurImgCount", &m_blurImageCount, [this] { ApplyDrawPass(); });
    BindVector("VPCorner", m_viewportCorner);
    BindVector("VPSize", m_viewportSize);
}

// The modifiers go before the scene they work on.
CMDLPlayer::~CMDLPlayer() { m_modifiers.clear(); }

void CMDLPlayer::Init() {
    m_baseTime = CClock::Now();
    m_scene->Load(m_file);
    m_scene->Prepare();
    for (OwnedModifier& modifier : m_modifiers) modifier->Init();
    m_initialised = true;
    if (!m_cameraName.empty()) ChooseCamera();
}

void CMDLPlayer::Release() {
    // Each modifier is released before any is destroyed, in list order.
    for (OwnedModifier& modifier : m_modifiers) modifier->Release();
    for (OwnedModifier& modifier : m_modifiers) delete modifier.release();
    m_modifiers.clear();
    m_camera = nullptr;
    m_scene = std::make_unique<CScene>(m_device);
    m_initialised = false;
}

void CMDLPlayer::ChooseCamera() { m_camera = m_scene->GetCamera(m_cameraName); }

void CMDLPlayer::ApplyDrawPass() {
    m_scene->SetDrawPass(m_motionBlur ? ScenePass::TimeBlur : ScenePass::Plain);
    m_scene->ghostPass = m_motionBlur;
    m_scene->SetBlur(m_blurFrameOffset, m_blurImageCount);
}

std::vector<CMDLModifier*> CMDLPlayer::GetModifiers() const {
    std::vector<CMDLModifier*> list;
    for (const OwnedModifier& modifier : m_modifiers) list.push_back(modifier.get());
    return list;
}

void CMDLPlayer::SetStartTime(float time) {
    CLayer::SetStartTime(time);
    for (OwnedModifier& modifier : m_modifiers) modifier->SetStartTime(time);
}

void CMDLPlayer::ApplyChildren(const std::vector<ScriptEvent>& children) {
    for (const ScriptEvent& event : children) {
        switch (event.op) {
            case EventOp::Create: CreateModifier(event); break;
            case EventOp::Update: UpdateModifier(event); break;
            case EventOp::Delete: DeleteModifier(event); break;
            default: break;
        }
    }
}

std::vector<CMDLPlayer::OwnedModifier>::iterator CMDLPlayer::FindModifier(const std::string& name) {
    return std::find_if(m_modifiers.begin(), m_modifiers.end(),
                        [&name](const OwnedModifier& modifier) { return modifier->GetName() == name; });
}

void CMDLPlayer::CreateModifier(const ScriptEvent& event) {
    OwnedModifier modifier(CModifierFactory::Get().Create(m_device, m_scene.get(), event.name));
    CMDLModifier* created = modifier.get();
    created->SetLocation(event.location);
    if (event.insertAtBottom)
        m_modifiers.insert(m_modifiers.begin(), std::move(modifier));
    else
        m_modifiers.push_back(std::move(modifier));
    if (!event.userName.empty()) created->SetName(event.userName);
    for (const ScriptParam& param : event.params) created->SetParam(param.name, param.value);
    created->Init();
}

void CMDLPlayer::UpdateModifier(const ScriptEvent& event) {
    auto found = FindModifier(event.name);
    if (found == m_modifiers.end()) ThrowUserError("Could not find any MDLModifier named [%s].", event.name.c_str());
    CMDLModifier* modifier = found->get();
    for (const ScriptParam& param : event.params) modifier->SetParam(param.name, param.value);
    if (event.restart) modifier->SetStartTime(-1.0f);
    if (event.move == kMoveTop || event.move == kMoveBottom) {
        OwnedModifier moved = std::move(*found);
        m_modifiers.erase(found);
        if (event.move == kMoveTop)
            m_modifiers.push_back(std::move(moved));
        else
            m_modifiers.insert(m_modifiers.begin(), std::move(moved));
    }
}

void CMDLPlayer::DeleteModifier(const ScriptEvent& event) {
    auto found = FindModifier(event.name);
    if (found != m_modifiers.end()) m_modifiers.erase(found);
}

void CMDLPlayer::Render() {
    CRenderDevice* device = m_device;
    bool ownViewport = m_viewportSize[0] != 0.0f;
    if (ownViewport) device->SetViewport(m_viewportCorner[0], m_viewportCorner[1], m_viewportSize[0], m_viewportSize[1]);
    m_scene->showBoxes = m_showBoxes;
    m_scene->showFaceCount = m_showFaceCount;
    device->SetNearPlane(m_nearPlane);
    device->SetFarPlane(m_farPlane);
    device->SetCullMode(kCullCounterClockwise);
    device->ApplyCamera();
    device->EnableZBuffer(true);
    device->EnableZWrite(true);
    if (m_camera) m_scene->SetCurrentCamera(m_camera);

    // By index: a modifier's step may not reshape the list, but an index survives it if one does.
    for (size_t i = 0; i < m_modifiers.size(); ++i) m_modifiers[i]->TickPre();
    float frame = m_forceFrame != kNoForcedFrame ? float(m_forceFrame) : (m_cameraStartTime + m_localTime) * kFramesPerSecond;
    m_scene->Draw(frame);
    bool secondPass = false;
    for (size_t i = m_modifiers.size(); i-- > 0;) {
        m_modifiers[i]->Tick();
        if (m_modifiers[i]->IsSecondPass()) secondPass = true;
    }
    if (secondPass)
        for (size_t i = 0; i < m_modifiers.size(); ++i) m_modifiers[i]->TickFirstPass();

    auto expired = std::find_if(m_modifiers.begin(), m_modifiers.end(), [](OwnedModifier& modifier) {
        return !modifier->IsAlive() && modifier->IsAutoDelete();
    });
    if (expired != m_modifiers.end()) m_modifiers.erase(expired);

    if (ownViewport) device->SetViewport(0, 0, 0, 0);
}
