// The tunnel layer ("TrouDuVers"): a flight through a bending tunnel mesh, added to the screen on a
// sheet that bulges towards the viewer while the intensity is below 1.
#include "layers/trou_du_vers.h"

#include <cmath>

#include "base/math/constants.h"
#include "base/random.h"
#include "layers/layer_common.h"
#include "layers/meshe_rewrite.h"
#include "render/texture.h"
#include "scene/material.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

// Renders a bending tunnel mesh into an offscreen target, then adds that picture to the screen on
// a grid of vertices. Init loads the scene, finds the tunnel and makes the targets, grid and layer
// picture that drawing relies on. Each draw deforms the tunnel at the layer's local time, draws it
// with a temporarily changed material, and then shapes the sheet. The intensity steers the camera
// sway, the bending and the bulge alike.
constexpr char kTunnelName[] = "Cylinder01.UserModif";
constexpr float kGridSpan = 55.0f;
constexpr uint32_t kSheetColor = 0x77FFFFFF;

}  // namespace

CTrouDuVers::CTrouDuVers(CRenderDevice* device) : CEnvelopeLayer(device) {
    BindString("MDLFile", &m_file);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
}

// Defined here because the unique_ptr needs the complete CScene to destroy it, and the header only
// declares that class.
CTrouDuVers::~CTrouDuVers() = default;

void CTrouDuVers::Init() {
    CEnvelopeLayer::Init();
    m_scene = std::make_unique<CScene>(m_device);
    m_scene->Load(m_file);
    m_scene->Prepare();
    for (CTexture*& target : m_targets) {
        target = m_device->CreateTexture();
        target->CreateRenderTarget(kRenderSize, nullptr, 0);
    }
    m_grid.Create(m_device, kGridCells);
    m_grid.PlaceFlat(kGridSpan, kGridSpan, 0.0f, 0.0f);
    m_tunnel = FoundOrReport(m_scene->FindMeshe(kTunnelName), "Cannot find meshe", kTunnelName);
    TakeMesheForRewrite(*m_scene, *m_tunnel);
    const CMaterial* material = m_tunnel->material;
    // Remembers the material's own first map, or null without one, because DrawTunnel puts the
    // layer's picture in that slot and must restore it.
    m_tunnelMap = material && !material->textures.empty() ? material->textures[0] : nullptr;
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
}

void CTrouDuVers::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    for (CTexture*& target : m_targets) {
        if (target) m_device->ReleaseTexture(target);
        target = nullptr;
    }
    // The tunnel map belongs to the material, so only the pointer is dropped.
    m_texture = m_tunnelMap = nullptr;
    m_tunnel = nullptr;
    m_grid.Release();
    m_scene.reset();
}

void CTrouDuVers::BendTunnel(float tau, float intensity) {
    // Only the fraction matters on a repeating texture: at time 2 and intensity 1, 3.2 becomes
    // 0.2.
    const float scroll = std::fmod(1.6f * tau * intensity, 1.0f);
    for (RenderVertex& vertex : m_tunnel->sourceVertices) {
        vertex.v0 -= scroll;
        const float f = 0.1f * vertex.z;
        vertex.x *= 1.0f + 0.02f * vertex.z;
        vertex.y *= 0.9f * (1.0f + 0.02f * vertex.z);
        // The swing grows with the square of the depth: 0 at z = 0, and at most 0.6 * 36 = 21.6 at
        // z = 60 with full intensity. Vertices of equal z get the same shift, so a ring moves as a
        // whole.
        const float j = 0.6f * intensity * f * f * std::cos(f + 2.0f * tau) * std::sin(f + 3.0f * tau);
        vertex.x += j * std::sin(f + tau);
        vertex.y += j * std::cos(f + tau);
    }
}

void CTrouDuVers::DrawTunnel(float intensity) {
    CRenderDevice* device = m_device;
    if (!m_scene || !m_tunnel) return;
    const float tau = m_localTime;
    device->SetRenderTarget(m_targets[0]);
    const Vector3 eye((CRandom::Unit() - 0.5f) * 0.05f + 0.7f * intensity * std::sin(3.0f * tau),
                      (CRandom::Unit() - 0.5f) * 0.05f + 0.7f * intensity * std::cos(4.0f * tau), 1.0f);
    ApplyLayerCamera(device, eye, Vector3(0.0f, 0.0f, 2.0f), 1.2566371f, 0.2f, 60.0f);
    SetStageColorTextureDiffuse(device);
    // The distance fades to black, which adds nothing when the picture is blended additively.
    device->SetFogColor(0.0f, 0.0f, 0.0f);
    device->SetFog(kFogLinear, 20.0f, 60.0f, 1.0f);
    device->EnableFog(true);
    device->EnableZBuffer(true);

    BendTunnel(tau, intensity);
    // The layer's picture on the tunnel, drawn opaque; the material gets its own map and switch back after.
    CMaterial* material = m_tunnel->material;
    const bool alpha = m_tunnel->HasFlags(kFlagAlpha);
    if (material && !material->textures.empty()) material->textures[0] = m_texture;
    m_tunnel->ClearFlags(kFlagAlpha);
    m_scene->BuildMesheStateBlock(m_tunnel);
    device->Clear(0);
    DrawRewrittenMeshe(*m_scene, *m_tunnel);
    device->Clear(kClearDepthOnly);
    device->SetRenderTarget(nullptr);
    if (material && !material->textures.empty()) material->textures[0] = m_tunnelMap;
    if (alpha) m_tunnel->AddFlags(kFlagAlpha);
    m_scene->BuildMesheStateBlock(m_tunnel);

    device->EnableFog(false);
    device->PushMatrices();
    device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    device->SetCullMode(kCullNone);
    device->EnableLighting(true);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Additive);
    SetGreyMaterial(device, 1.0f);
    device->SetTexture(0, m_targets[0]);
    device->PopMatrices();
    device->PushMatrices();
    device->SetCullMode(kCullNone);
    ApplyLayerCamera(device, 0.0f, 0.0f, 20.0f, 1.5707964f, 0.1f, 20.0f);
    DrawSheet(tau, intensity);
    device->PopMatrices();
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
}

void CTrouDuVers::DrawSheet(float tau, float intensity) {
    // Both intensity factors reach 0 at intensity 1, which flattens the sheet. At 0.5 the bulge is
    // 25 * 0.5 * 0.707, about 8.8, times a sine of time that swings the middle to either side of z
    // = 0.
    const float bulge = 25.0f * (1.0f - intensity) * std::sin(10.0f * tau) * std::sin((intensity + 1.0f) * kPi / 2.0f);
    for (int b = 0; b <= kGridCells; ++b) {
        for (int a = 0; a <= kGridCells; ++a) {
            RenderVertex& vertex = m_grid.At(a, b);
            vertex.diffuse = kSheetColor;
            // The sine product is 0 along the border and 1 at the middle vertex (20, 20), so the
            // edges stay put.
            vertex.z = bulge * std::sin(kPi * a / kGridCells) * std::sin(kPi * b / kGridCells);
        }
    }
    m_grid.Draw();
}
