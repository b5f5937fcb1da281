// The scene player layer ("MDLPlayer"): plays an MDL4 scene through a camera, with the scene
// modifiers its script blocks create, update and delete.
#include "layers/mdl_player.h"

#include <cstdio>

#include "base/random.h"
#include "engine/modifier_factory.h"
#include "layers/layer_common.h"
#include "render/device.h"
#include "scene/scene.h"

namespace {

// Plays a loaded scene and lets a stack of modifiers work on it. Init loads the file and then
// wakes the modifiers already made, ApplyChildren turns script events into changes of the stack,
// and Render fixes the view and the scene frame before it runs the modifiers around the scene's
// own draw. Modifiers are made with a raw pointer to the scene and the chosen camera comes from
// it, so both are dropped before the scene is replaced.
constexpr int32_t kNoForcedFrame = -1;

}  // namespace

CMDLPlayer::CMDLPlayer(CRenderDevice* device)
    : CLayer(device), m_scene(std::make_unique<CScene>(device)), m_modifiers("MDLModifier") {
    SetDefaultName("MDLPlayer Layer");
    BindString("MDLFile", &m_file);
    // The name can be bound before the scene is loaded, so the lookup waits: Init does it after
    // loading, and a later change does it at once.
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
CMDLPlayer::~CMDLPlayer() { m_modifiers.Clear(); }

void CMDLPlayer::Init() {
    m_baseTime = CreatedAt();
    m_scene->SetShowTime(CreatedAt());
    m_scene->Load(m_file);
    m_scene->Prepare();
    for (const auto& modifier : m_modifiers.Items()) modifier->Init();
    m_initialised = true;
    if (!m_cameraName.empty()) ChooseCamera();
}

void CMDLPlayer::Release() {
    m_modifiers.Clear();
    m_camera = nullptr;
    m_scene = std::make_unique<CScene>(m_device);
    m_initialised = false;
}

void CMDLPlayer::ChooseCamera() { m_camera = m_scene->GetCamera(m_cameraName); }

// The three blur settings share this callback, so whichever one changes, the scene gets the whole
// set again.
void CMDLPlayer::ApplyDrawPass() {
    m_scene->SetDrawPass(m_motionBlur ? ScenePass::TimeBlur : ScenePass::Plain);
    m_scene->ghostPass = m_motionBlur;
    m_scene->SetBlur(m_blurFrameOffset, m_blurImageCount);
}

std::vector<CMDLModifier*> CMDLPlayer::GetModifiers() const {
    std::vector<CMDLModifier*> list;
    for (const auto& modifier : m_modifiers.Items()) list.push_back(modifier.get());
    return list;
}

void CMDLPlayer::SetStartTime(float time) {
    CLayer::SetStartTime(time);
    for (const auto& modifier : m_modifiers.Items()) modifier->SetStartTime(time);
}

void CMDLPlayer::ApplyChildren(const std::vector<ScriptEvent>& children, const FrameContext& frame) {
    for (const ScriptEvent& event : children) {
        switch (event.op) {
            case EventOp::Create: {
                // The factory's result is owned here only until the move on the next line hands it
                // to the stack.
                std::unique_ptr<CMDLModifier> made(CModifierFactory::Get().Create(m_device, m_scene.get(), event.name));
                m_modifiers.Create(std::move(made), event, frame);
                break;
            }
            case EventOp::Update: m_modifiers.Update(event, frame); break;
            case EventOp::Delete: m_modifiers.Delete(event.name); break;
            default: break;
        }
    }
}

void CMDLPlayer::Render(const FrameContext& frame) {
    CRenderDevice* device = m_device;
    // A width of zero means no viewport of its own. The same flag guards the reset at the end, so
    // a viewport set by others is left alone.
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

    FrameContext scene = frame;
    // A forced frame replaces the clock: 120 gives frame 120.0 whatever the time, and 0 is a valid
    // choice because only -1 means none. The modifiers get this same frame through the copied
    // context.
    scene.sceneFrame = m_forceFrame != kNoForcedFrame ? float(m_forceFrame) : SceneFrameAt(m_cameraStartTime + m_localTime);
    // Modifiers may draw the scene too, before and after the player: all at this frame's time.
    m_scene->SetShowTime(frame.now);
    // By index: a modifier's step may not reshape the list, but an index survives it if one does.
    for (size_t i = 0; i < m_modifiers.Size(); ++i) m_modifiers[i]->TickPre(scene);
    m_scene->Draw(scene.sceneFrame);
    bool secondPass = false;
    // With three modifiers TickPre runs 0, 1, 2 and Tick runs 2, 1, 0. The test lowers the
    // unsigned index before the body uses it, so the loop ends cleanly at zero and skips an empty
    // stack.
    for (size_t i = m_modifiers.Size(); i-- > 0;) {
        m_modifiers[i]->Tick(scene);
        if (m_modifiers[i]->IsSecondPass()) secondPass = true;
    }
    // One modifier asking for it is enough: they all get the extra call, in forward order, once
    // every Tick is done.
    if (secondPass)
        for (size_t i = 0; i < m_modifiers.Size(); ++i) m_modifiers[i]->TickFirstPass(scene);
    m_modifiers.RemoveOneExpired(frame.now);

    if (ownViewport) device->SetViewport(0, 0, 0, 0);
}
