// LensDeform: the scene goes into a render target before it is drawn, and comes back swirled.
#include "modifiers/lens_deform.h"

#include <cmath>

#include "base/math/constants.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

namespace {

// Catches the scene in a texture and shows it on a swirling sheet. PreRender sends drawing to
// m_target; Render switches back to the screen and draws the texture on a grid of 26 by 26 points
// that Swirl has just moved. The two work as a pair, because only Render gives the normal target
// back. Init builds the grid and keeps its undisturbed positions in m_rest.
constexpr int kCells = CLensDeform::kGridSide - 1;
constexpr int kVertexCount = CLensDeform::kGridSide * CLensDeform::kGridSide;
constexpr int kIndexCount = kCells * kCells * 6;
// One over the 25 cells of a side, so that i * kStep runs from 0 to 1; it has to change together
// with kGridSide.
constexpr float kStep = 0.04f;
constexpr float kGridSpan = 25.2f;

}  // namespace

void CLensDeform::Init() {
    InitBase();
    m_grid = m_device->CreateVertexBuffer();
    m_grid->Create(false, kVertexCount, kIndexCount, false);
    m_target = MakeRenderTarget(m_device, kTargetSize);

    auto* vertices = static_cast<RenderVertex*>(m_grid->Lock());
    m_rest.resize(kVertexCount);
    for (int i = 0; i < kGridSide; ++i) {
        for (int j = 0; j < kGridSide; ++j) {
            RenderVertex& vertex = vertices[i * kGridSide + j];
            vertex = RenderVertex{};
            vertex.x = (static_cast<float>(i) * kStep - 0.5f) * kGridSpan;
            vertex.y = (static_cast<float>(j) * kStep - 0.5f) * kGridSpan;
            // The swirl takes the angle of each point; keep it off the axis.
            if (vertex.x == 0.0f) vertex.x = 1e-6f;
            vertex.nz = 1.0f;
            vertex.diffuse = 0x00FFFFFF;
            // Texture coordinates run against the positions: x = -12.6 takes u = 1 and x = 12.6
            // takes u = 0, and likewise for v.
            vertex.u0 = 1.0f - static_cast<float>(i) * kStep;
            vertex.v0 = 1.0f - static_cast<float>(j) * kStep;
            m_rest[i * kGridSide + j] = Vector3(vertex.x, vertex.y, 0.0f);
        }
    }
    m_grid->Unlock();
    uint16_t* indices = m_grid->LockIndices();
    int n = 0;
    for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
            const auto a = static_cast<uint16_t>(i * kGridSide + j);
            // The first cell becomes the triangles 0, 1, 26 and 26, 1, 27.
            const uint16_t cell[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + kGridSide),
                                      static_cast<uint16_t>(a + kGridSide), static_cast<uint16_t>(a + 1),
                                      static_cast<uint16_t>(a + kGridSide + 1)};
            for (uint16_t index : cell) indices[n++] = index;
        }
    }
    m_grid->UnlockIndices();
}

void CLensDeform::Release() {
    if (m_grid) m_device->DeleteVertexBuffer(m_grid);
    m_grid = nullptr;
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    m_target = nullptr;
}

void CLensDeform::PreRender(const FrameContext& frame) { m_device->SetRenderTarget(m_target); }

void CLensDeform::Render(const FrameContext& frame) {
    m_device->Clear(kClearDepthOnly);
    // Has to come before m_target is set as a texture, since it cannot be drawn into and sampled
    // at once.
    m_device->SetRenderTarget(nullptr);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(false);
    m_device->SetCullMode(kCullNone);
    const Matrix16 identity = Identity();
    m_device->SetWorldMatrix(identity.data());
    ApplyLayerCamera(m_device, 0.0f, 0.0f, 16.0f, kPi / 4.0f, 0.1f, 25.0f, 0.0f);
    m_device->SetTexture(0, m_target);
    Swirl();
    m_grid->DrawIndexed();
}

void CLensDeform::Swirl() {
    const float s = std::sin(1.5f * m_localTime) / 15.0f;
    // s swings within 1/15 either way, so w stays within about 0.071.
    const float w = s * std::exp(std::fabs(s));
    // Only positions are rewritten; colours and texture coordinates remain from Init.
    auto* vertices = static_cast<RenderVertex*>(m_grid->Lock());
    for (int n = 0; n < kVertexCount; ++n) {
        const Vector3& rest = m_rest[n];
        const float r = std::sqrt(rest.x * rest.x + rest.y * rest.y);
        // The turn grows with the distance from the centre: at radius 10 it peaks near 0.71
        // radians.
        const float theta = std::atan2(rest.y, rest.x) + r * w;
        const float b = 2.0f * w + r;
        // x and y use different angle offsets, each up to 0.125 radians, so points also leave
        // their circle a little. This wobble remains when w is 0.
        vertices[n].x = r * std::cos(theta + 0.125f * std::sin(b));
        vertices[n].y = r * std::sin(theta + 0.125f * std::cos(b));
        vertices[n].z = 0.0f;
    }
    m_grid->Unlock();
}
