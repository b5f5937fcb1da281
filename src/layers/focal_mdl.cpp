// The focal scene layer ("FocalMDL"): a 3D scene, overlaid with a low-resolution copy of itself seen
// through an alpha mask.
#include "layers/focal_mdl.h"

#include "base/math/matrix.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {

constexpr float kSheetHalfWidth = 10.0f;
constexpr char kMaskPicture[] = "chromic.jpg";

}  // namespace

CFocalMDL::CFocalMDL(CRenderDevice* device) : CEnvelopeLayer(device) {
    DeclareAccessor(this, 0, "AlphaMap", &m_alphaMap);
    DeclareAccessor(this, 1, "MDLFile", &m_file);
    // The sheet keeps the screen's shape as it was when the layer was made.
    const float aspect = device->GetWidth() > 0 ? float(device->GetHeight()) / float(device->GetWidth()) : 0.75f;
    m_quad = DoubleQuad();
    for (RenderVertex& vertex : m_quad) {
        vertex.x *= kSheetHalfWidth;
        vertex.y *= kSheetHalfWidth * aspect;
        // Stage 1 reads the second pair: the render is stretched over the sheet like the mask.
        vertex.u1 = vertex.u0;
        vertex.v1 = vertex.v0;
    }
}

CFocalMDL::~CFocalMDL() = default;

void CFocalMDL::Init() {
    CEnvelopeLayer::Init();
    m_scene = std::make_unique<CScene>(m_device);
    m_scene->SetShowTime(CreatedAt());
    m_scene->Load(m_file);
    m_scene->Prepare();
    m_render = m_device->CreateTexture();
    m_render->CreateRenderTarget(kRenderSize, nullptr, 0);
    m_mask = MakeLayerTexture(m_device, kMaskPicture, m_alphaMap);
}

void CFocalMDL::Release() {
    if (m_render) m_device->ReleaseTexture(m_render);
    if (m_mask) m_device->ReleaseTextureDeferred(m_mask);
    m_render = m_mask = nullptr;
    m_scene.reset();
}

void CFocalMDL::DrawFocal() {
    CRenderDevice* device = m_device;
    if (!m_scene) return;
    const float frame = SceneFrameAt(m_localTime);
    device->SetNearPlane(1.0f);
    device->SetFarPlane(4500.0f);
    device->ApplyCamera();
    device->EnableZBuffer(true);
    device->SetRenderTarget(m_render);
    m_scene->SetShowTime(m_frameTime);
    m_scene->Draw(frame);
    device->Clear(kClearDepthOnly);
    device->SetRenderTarget(nullptr);
    // The same frame again on the screen: the mirrors' faces just rendered serve again.
    m_scene->Draw(frame, CScene::Mirrors::KeepFaces);

    const Matrix16 identity = Identity();
    device->SetWorldMatrix(identity.data());
    device->SetCullMode(kCullNone);
    ApplyLayerCamera(device, 0.0f, 0.0f, 6.5f, 1.5707964f, 1.0f, 1500.0f);
    device->EnableZBuffer(false);
    device->EnableAlphaBlend(true);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    device->SetColorOp(1, kColorOpModulate);
    device->SetColorArg1(1, kColorArgTexture);
    device->SetColorArg2(1, kColorArgDiffuse2);
    device->SetAlphaOp(1, kAlphaOpDisable);
    SetBlend(device, BlendPreset::Alpha);
    Quad sheet = m_quad;
    const int alpha = AlphaByte(GetIntensity() * 255.0f);
    for (RenderVertex& vertex : sheet) vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
    device->SetTexture(0, m_mask);
    device->SetTexture(1, m_render);
    device->Draw(kTriangleStrip, sheet.data(), 4);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
}
