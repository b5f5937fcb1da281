// The undulating layer ("OnduleGFXLayer"): the texture on a 64 x 64 grid that waves, swirls or rolls.
#include "layers/ondule_gfx_layer.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/log.h"
#include "base/random.h"
#include "render/texture.h"

namespace {

// Draws one textured grid whose vertices are worked out again each frame from a resting copy. Init
// builds the grid and lays it flat, SelectEffect keeps a pointer to the chosen effect, and
// DrawGrid prepares the device and calls that effect with the time and a colour. The effects read
// the resting vertices and write the working ones, so no distortion builds up from frame to frame.
// Counted in cells, the grid has one vertex more per side: 63 cells make 64 vertices.
constexpr int kCells = 63;
// This is pi / 30, or 6 degrees, so sixty vertices make a full turn and the turns drift against a
// side of 64.
constexpr float kAngleStep = 0.10471976f;  // per vertex, in buffer order

float Radius(const RenderVertex& vertex) { return std::sqrt(vertex.x * vertex.x + vertex.y * vertex.y); }

}  // namespace

COnduleGfxLayer::COnduleGfxLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Ondule Gfx Layer");
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    DeclareAccessor(this, 0, "AlphaTexture", &m_alphaTexture);
    DeclareAccessor(this, 1, "Texture", &m_textureFile);
    DeclareAccessor(this, 2, "XOffset", &m_xOffset);
    DeclareAccessor(this, 3, "YOffset", &m_yOffset);
    DeclareAccessor(this, 4, "XScale", &m_xScale);
    DeclareAccessor(this, 5, "YScale", &m_yScale);
    BindFloat("Intensity", &m_intensity);
    // Gives the default effect its function even when no script sets one.
    SelectEffect();
}

void COnduleGfxLayer::SelectEffect() {
    // Effects 0 and 1 differ only in colour: the colour is chosen in DrawGrid.
    static constexpr EffectFunction kEffects[] = {&COnduleGfxLayer::EffectRipple, &COnduleGfxLayer::EffectRipple,
                                                  &COnduleGfxLayer::EffectTwist, &COnduleGfxLayer::EffectRoll,
                                                  &COnduleGfxLayer::EffectTube};
    // A number outside 0 to 4 ends with a null pointer, which DrawGrid tests. The warning comes
    // when the effect is chosen, not on each frame.
    if (m_effect >= 0 && m_effect < static_cast<int32_t>(std::size(kEffects))) {
        m_draw = kEffects[m_effect];
        return;
    }
    m_draw = nullptr;
    LogPrint("Warning : %s has no Effect %d, it draws nothing", Describe().c_str(), m_effect);
}

void COnduleGfxLayer::Init() {
    CEnvelopeLayer::Init();
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_grid.Create(m_device, kCells);
    m_grid.PlaceFlat(m_xScale, m_yScale, m_xOffset, m_yOffset);
}

void COnduleGfxLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_grid.Release();
}

void COnduleGfxLayer::EffectRipple(float tau, uint32_t color) {
    const std::vector<RenderVertex>& rest = m_grid.Rest();
    std::vector<RenderVertex>& vertices = m_grid.Vertices();
    // Fades the whole wave in and out: 1 at time 0, and 0 at time pi, when the grid is flat.
    const float swing = std::cos(0.2f * tau) * std::cos(tau / 2.0f);
    for (size_t n = 0; n < vertices.size(); ++n) {
        vertices[n] = rest[n];
        // Rings travel outwards, and the absolute value folds troughs into crests, so z stays from
        // 0 to 2. At the centre at time 1 it is 2 x 0.841 x 0.860, about 1.45.
        vertices[n].z = std::fabs(2.0f * std::sin(Radius(rest[n]) / 4.0f - tau) * swing);
        vertices[n].diffuse = color;
    }
    m_grid.Draw();
}

void COnduleGfxLayer::EffectTwist(float tau, uint32_t color) {
    // Replaces the identity matrix set by DrawGrid. The angle swings both ways and widens with
    // time: about 1.57 at pi / 2, then -4.71 at 3 pi / 2.
    m_device->SetWorldMatrix(RotationZ(tau * std::sin(tau)).data());
    EffectRipple(tau, color);
}

void COnduleGfxLayer::EffectRoll(float tau, uint32_t color) {
    const std::vector<RenderVertex>& rest = m_grid.Rest();
    std::vector<RenderVertex>& vertices = m_grid.Vertices();
    float angle = tau;
    for (size_t n = 0; n < vertices.size(); ++n, angle += kAngleStep) {
        vertices[n] = rest[n];
        // The resting x is replaced, not moved, so XOffset has no part here. A u of 1 widens the
        // swing by 5 percent.
        vertices[n].x = std::cos(angle) * (0.05f * rest[n].u0 + 1.0f) * m_xScale;
        vertices[n].z = 1.0f;
        vertices[n].diffuse = color;
    }
    m_grid.Draw();
}

void COnduleGfxLayer::EffectTube(float tau, uint32_t color) {
    const std::vector<RenderVertex>& rest = m_grid.Rest();
    std::vector<RenderVertex>& vertices = m_grid.Vertices();
    float angle = tau;
    for (size_t n = 0; n < vertices.size(); ++n, angle += kAngleStep) {
        const float u = rest[n].u0;
        // The shifted v serves both as the angle that bends x and as the new texture coordinate.
        // For u = 1 and v = 0 it is 10.05, and x becomes about 0.19 times the cosine of the
        // running angle.
        const float v = rest[n].v0 + 10.0f + 0.05f * u;
        vertices[n] = rest[n];
        vertices[n].x = (u * std::cos(v) + 1.0f) * std::cos(angle);
        vertices[n].z = 1.0f;
        vertices[n].v0 = v;
        vertices[n].diffuse = color;
    }
    m_grid.Draw();
}

void COnduleGfxLayer::DrawGrid() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const float i = GetIntensity();
    device->PushMatrices();
    device->SetCullMode(kCullNone);
    ApplyLayerCamera(device, 0.0f, 0.0f, 6.5f, 0.7f, 1.0f, 1500.0f);
    device->SetWorldMatrix(Identity().data());
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, 0);
    device->SetTexture(0, m_texture);
    // At effect 0, an Intensity of 0.5 and a full envelope of 1 give 127.5 before AlphaByte.
    // Effect 1 leaves Intensity out and scales by 60.
    if (m_draw) {
        // Effect 1 flickers: a new random alpha each frame.
        const float alpha = m_effect == 1 ? CRandom::Unit() * i * 60.0f : m_intensity * i * 255.0f;
        (this->*m_draw)(tau, WithAlpha(0xFFFFFFFF, AlphaByte(alpha)));
    }
    StandardRestore(device);
}
