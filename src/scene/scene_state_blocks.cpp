// The device state blocks a scene draws with: its own, recorded once, and one per flag combination
// of its meshes, shared by every mesh (of any scene on the device) with the same combination.
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

// The flags a mesh's state block depends on: Alpha, EnvMap, Wire, AlphaMap, NoCull, NoMipMap,
// Mirror, Floor, SrcAlpha, NoDynaLight, Flat, Ray.
constexpr uint32_t kStateBlockFlags = 0x281F351;

void SetTwoStages(CRenderDevice* device, ColorOp secondOp) {
    device->SetSrcBlend(kBlendSrcColor);
    device->SetDestBlend(kBlendDestColor);
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgDiffuse);
    device->SetColorArg2(0, kColorArgTexture);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgCurrent);
    device->SetColorOp(1, secondOp);
    device->SetColorArg1(1, kColorArgCurrent);
    device->SetColorArg2(1, kColorArgTexture);
    device->SetAlphaOp(1, kAlphaOpSelectArg1);
    device->SetAlphaArg1(1, kAlphaArgDiffuse);
    device->SetAlphaArg2(1, kAlphaArgTexture);
}

void SetBlended(CRenderDevice* device, const CMeshe* meshe, BlendFactor destination) {
    device->SetSrcBlend(kBlendSrcAlpha);
    device->SetDestBlend(destination);
    device->SetAlphaOp(0, static_cast<AlphaOp>(meshe->alphaOp));
    device->SetAlphaArg1(0, static_cast<AlphaArg>(meshe->alphaArg1));
    device->SetAlphaArg2(0, static_cast<AlphaArg>(meshe->alphaArg2));
    device->SetCullMode(kCullNone);
    device->EnableAlphaBlend(true);
    device->EnableZWrite(false);
}

}  // namespace

void CScene::RecordStateBlocks() {
    if (!m_device) return;
    m_device->BeginStateBlock();
    m_device->SetShadeMode(kShadeGouraud);
    m_device->SetFillMode(kFillSolid);
    SetBlend(m_device, BlendPreset::Additive);
    m_device->SetColorOp(0, kColorOpModulate);
    m_device->SetColorArg1(0, kColorArgTexture);
    m_device->SetColorArg2(0, kColorArgDiffuse);
    m_device->SetAlphaOp(0, kAlphaOpDisable);
    m_device->EnableZBuffer(true);
    m_device->SetCullMode(kCullClockwise);
    m_device->EnableAlphaBlend(false);
    m_device->EndStateBlock(&m_sceneStateBlock, -1);
    for (CMeshe* meshe : meshes) BuildMesheStateBlock(meshe);
}

void CScene::BuildMesheStateBlock(CMeshe* meshe) {
    CRenderDevice* device = m_device;
    if (!device) return;
    if (meshe->stateBlock != -1) {
        device->ReleaseStateBlock(meshe->stateBlock);
        meshe->stateBlock = -1;
    }
    uint32_t flags = meshe->GetFlags();
    int key = static_cast<int>(flags & kStateBlockFlags);
    if (device->FindStateBlock(key) != -1) {
        // An empty recording under the key hands back the held block and counts this mesh among its
        // users, so that another scene releasing its meshes cannot take the block from under this one.
        device->BeginStateBlock();
        device->EndStateBlock(&meshe->stateBlock, key);
        return;
    }
    device->BeginStateBlock();
    if (flags & kFlagFlat) device->SetShadeMode(kShadeFlat);
    if (flags & kFlagWire) device->SetFillMode(kFillWireframe);
    if (flags & kFlagAlpha) SetBlended(device, meshe, kBlendOne);
    if (flags & kFlagSrcAlpha) SetBlended(device, meshe, kBlendInvSrcAlpha);
    if (flags & kFlagAlphaMap) {
        device->SetCullMode(kCullNone);
        device->EnableAlphaBlend(true);
        SetBlend(device, BlendPreset::Alpha);
        device->SetAlphaOp(0, kAlphaOpSelectArg1);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->EnableZWrite(false);
    }
    if (flags & kFlagRay) {
        device->SetCullMode(kCullClockwise);
        device->EnableAlphaBlend(true);
        SetBlend(device, BlendPreset::AlphaAdditive);
        device->SetAlphaOp(0, kAlphaOpSelectArg1);
        device->SetAlphaArg1(0, kAlphaArgCurrent);
        device->EnableZWrite(false);
    }
    if (flags & kFlagFloor) {
        device->EnableAlphaBlend(true);
        device->SetSrcBlend(kBlendInvSrcColor);
        device->SetDestBlend(kBlendSrcColor);
    }
    if (flags & kFlagEnvMap) SetTwoStages(device, kColorOpAdd);
    if (flags & kFlagNoCull) device->SetCullMode(kCullNone);
    if (flags & kFlagNoDynaLight) device->EnableLighting(false);
    if ((flags & kFlagMirror) && device->HasCubeMaps()) {
        SetTwoStages(device, kColorOpAddSigned);
        device->EnableEnvironmentMap(1, true);
    }
    device->EndStateBlock(&meshe->stateBlock, key);
}
