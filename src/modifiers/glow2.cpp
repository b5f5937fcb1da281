// Glow2: a mesh's halo from its own picture in a render target, or sparkles dancing on its vertices.
#include "modifiers/glow2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "engine/effect_choice.h"
#include "modifiers/meshe_geometry.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

// Draws a mesh's glow in one of two ways, called through m_draw, which SelectEffect keeps in step
// with Effect. The halo renders the mesh without its material into m_target, with the camera aimed
// at it, and then adds that picture to the scene on a quad. The sparkles rewrite a vertex buffer
// on each draw, with one quad for every third mesh vertex. Init has to run first, because both
// drawings read m_meshe.
CGlow2::CGlow2(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("ObjetName", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    BindInt("AlphaType", &m_alphaType);
    BindFloat("MaxIntensity", &m_maxIntensity);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("RenderType", &m_renderType);
}

// Effect 0 draws the halo, 1 the sparkles; another value keeps the drawing in force.
bool CGlow2::SelectEffect() {
    static constexpr DrawFunction kDraws[] = {&CGlow2::DrawHalo, &CGlow2::DrawSparkles};
    // When the number is refused, m_effect goes back to the one in force, so GetEffect reports
    // what is really drawn.
    if (!SelectEffectOrKeep(*this, m_effect, kDraws, &m_drawnEffect, &m_draw)) m_effect = m_drawnEffect;
    return true;
}

void CGlow2::Init() {
    InitBase();
    if (!m_textureFile.empty()) m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_target = m_device->CreateTexture();
    m_target->CreateRenderTarget(kTargetSize, nullptr, 0);
    m_meshe = FoundOrReport(m_scene ? m_scene->FindMeshe(m_objectName) : nullptr, "Cannot find object", m_objectName);
    // Sparkles chosen later, by a change of Effect, get their buffer on their first draw instead.
    if (m_effect == 1) CreateSparkleBuffer();
}

// Takes the sparkle positions from the mesh once and fills the indices, which stay fixed;
// DrawSparkles writes only vertices. A mesh of 10 vertices gives sources 0, 3, 6 and 9: 4
// sparkles, 16 vertices and 24 indices.
void CGlow2::CreateSparkleBuffer() {
    std::vector<RenderVertex> vertices = ReadMesheVertices(m_meshe);
    m_sparkleSources.clear();
    // A mesh with more sparkles than 16-bit indices reach shows the first ones.
    for (size_t n = 0; n < vertices.size() && m_sparkleSources.size() < kMaxSparkles; n += 3)
        m_sparkleSources.emplace_back(vertices[n].x, vertices[n].y, vertices[n].z);
    const int count = static_cast<int>(m_sparkleSources.size());
    m_sparkles = m_device->CreateVertexBuffer();
    // The lower bound of 1 avoids asking for an empty buffer when the mesh has no vertices;
    // DrawSparkles then skips the draw.
    m_sparkles->Create(true, std::max(count * 4, 1), std::max(count * 6, 1), false);
    m_sparkles->SetVertexFormat(kRenderVertexFormat);
    if (uint16_t* indices = m_sparkles->LockIndices()) {
        for (int q = 0; q < count; ++q) {
            // At the sparkle limit the last q is 16383, so base is 65532 and base + 3 is 65535,
            // the highest 16-bit value.
            const uint16_t base = static_cast<uint16_t>(q * 4);
            // Two triangles sharing the edge from base + 1 to base + 2, in the corner order of a
            // four-vertex strip.
            const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 1),
                                      uint16_t(base + 3)};
            std::memcpy(indices + q * 6, quad, sizeof quad);
        }
        m_sparkles->UnlockIndices();
    }
}

void CGlow2::Render(const FrameContext& frame) {
    CRenderDevice* device = m_device;
    const bool fog = device->IsFogOn();
    // Fog would mix its own colour into light that is added to the picture. The earlier setting
    // comes back below even when the mesh is out of view.
    device->EnableFog(false);
    if (m_scene->IsBoxInView(m_meshe)) (this->*m_draw)();
    device->EnableFog(fog);
}

void CGlow2::DrawHalo() {
    CRenderDevice* device = m_device;
    const Vector3 position = m_meshe->GetPosition(LocalSceneFrame());
    device->SetRenderTarget(m_target);
    device->Clear(0);
    auto silhouetteStates = [device] {
        device->EnableLighting(false);
        device->EnableAlphaBlend(false);
        device->EnableZBuffer(false);
        device->SetCullMode(kCullNone);
    };
    silhouetteStates();
    float savedTarget[4];
    // Copied out before the camera is turned to the mesh, so that the scene's own view can be
    // restored after the silhouette pass.
    std::memcpy(savedTarget, device->GetCameraTarget(), sizeof savedTarget);
    const float meshTarget[4] = {position.x, position.y, position.z, 0.0f};
    device->SetCameraTarget(meshTarget);
    device->ApplyCamera();
    CMaterial* material = m_meshe->material;
    // The mesh is drawn without its material for this one pass. The pointer has to go back right
    // after, since the mesh belongs to the scene and is drawn elsewhere with it.
    m_meshe->material = nullptr;
    DrawMesheWithStates(m_scene, m_meshe, silhouetteStates);
    m_meshe->material = material;
    // The target must be unbound before the quad below samples it as a texture.
    device->SetRenderTarget(nullptr);
    device->SetCameraTarget(savedTarget);
    device->ApplyCamera();

    device->EnableAlphaBlend(true);
    device->EnableZBuffer(true);
    device->EnableZWrite(false);
    SetBlend(device, BlendPreset::Additive);
    device->SetWorldMatrix(Identity().data());
    Matrix16 turn = device->GetCachedView();
    turn[12] = turn[13] = turn[14] = 0.0f;
    turn[3] = turn[7] = turn[11] = 0.0f;
    turn[0] = turn[5] = turn[10] = 1.0f;
    // The quad grows with the mesh: a box corner 2 units from the position gives a factor of 16.
    const float size = 8.0f * Distance(position, m_meshe->boxMax);
    Quad quad = UnitQuad();
    for (RenderVertex& vertex : quad) {
        const Vector3 corner = TransformDirection(turn, Vector3(vertex.x * size, vertex.y * size, 0.0f)) + position;
        vertex.x = corner.x;
        vertex.y = corner.y;
        vertex.z = corner.z;
        vertex.diffuse = 0x00FFFFFF;
    }
    device->SetTexture(0, m_target);
    device->Draw(kTriangleStrip, quad.data(), 4);
    // Depth writes were off so that the halo would not hide what is drawn later; they come back on
    // here.
    device->EnableZWrite(true);
}

void CGlow2::DrawSparkles() {
    if (!m_sparkles) CreateSparkleBuffer();
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Additive);
    device->EnableZBuffer(true);
    device->EnableZWrite(false);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    device->SetTexture(0, m_texture);
    device->SetTexture(1, nullptr);
    device->SetWorldMatrix(Identity().data());
    const Vector3 o = m_meshe->GetPosition(SceneFrameAt(tau));
    const Quad& corners = UnitQuad();
    const int count = static_cast<int>(m_sparkleSources.size());
    if (count > 0) {
        // Discarding gives up the old contents, so the loop must write all four vertices of each
        // sparkle.
        if (auto* vertices = static_cast<RenderVertex*>(m_sparkles->LockDiscard())) {
            for (int q = 0; q < count; ++q) {
                const Vector3& v = m_sparkleSources[static_cast<size_t>(q)];
                // The index of the source vertex in the mesh serves as the phase, so neighbouring
                // sparkles move out of step: by 1.2 radians in x and 0.3 in y and z.
                const float n = static_cast<float>(q * 3);
                for (int c = 0; c < 4; ++c) {
                    RenderVertex vertex = corners[static_cast<size_t>(c)];
                    const float cx = vertex.x * m_xScale, cy = vertex.y * m_yScale, cz = vertex.z;
                    // XScale and YScale size the quad only, not the dance, which reaches 1 unit in
                    // x and 4 in y and z. The first sparkle at tau 0 is shifted by (0, 4, 0).
                    vertex.x = o.x + cx + std::sin(tau + 0.4f * n) + v.x;
                    vertex.y = o.y + cy + 4.0f * std::cos(0.1f * n + 4.0f * tau) + v.y;
                    vertex.z = o.z + cz + 4.0f * std::sin(0.1f * n + 2.0f * tau) + v.z;
                    vertex.diffuse = 0x00FFFFFF;
                    vertices[q * 4 + c] = vertex;
                }
            }
            m_sparkles->Unlock();
        }
        m_sparkles->DrawIndexed();
    }
    device->EnableZWrite(true);
}

// Clearing the pointers makes a second call harmless, and a null m_sparkles makes DrawSparkles
// build the buffer again.
void CGlow2::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    if (m_sparkles) m_device->DeleteVertexBuffer(m_sparkles);
    m_texture = m_target = nullptr;
    m_sparkles = nullptr;
}
