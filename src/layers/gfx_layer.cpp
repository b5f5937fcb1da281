// The graphic layer ("GFXLayer"): one textured quad, or a grid of triangles, moved by nine effects.
#include "layers/gfx_layer.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "render/device_objects.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

namespace {

// Draws one texture through whichever of nine effect methods SelectEffect has put in m_draw. On
// each draw, DrawLayer runs Setup, that method and Restore, so an effect sets only its own
// projection, world matrix, colours and geometry. Most effects have PlaceQuad turn the stored
// m_quad into m_work and then draw m_work, while shatter rewrites a vertex buffer made in Init.
// The effects share m_previousIntensity, which IsFalling compares with the current intensity, so
// an effect must ask for the direction before it stores the new value.
constexpr float kDegreesToRadians = 0.017453294f;

}  // namespace

CGfxLayer::CGfxLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    BindInt("AlphaType", &m_alphaType);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    m_placement.Bind(this);
    BindFloat("Scintille", &m_scintille);
    BindFloat("Rotate", &m_rotate);
    BindFloat("Intensity", &m_intensityFactor);
    BindFloat("QuadCoefRise", &m_quadCoefRise);
    BindFloat("QuadCoefFall", &m_quadCoefFall);
    BindBool("Bilinear", &m_bilinear);
    BindFloat("Vibration", &m_vibration);
    BindFloat("ZRotate", &m_zRotate);
    BindFloat("PastilleScaleX", &m_pastilleScaleX);
    BindFloat("PastilleScaleY", &m_pastilleScaleY);
    BindString("DynaEffect", &m_dynaEffect);
    BindString("DynaName", &m_dynaName);
    // m_draw starts out null, so this call is what gives a layer that never sets Effect the
    // default effect 0.
    SelectEffect();
}

void CGfxLayer::SelectEffect() {
    // The position in the table is the Effect number, so the order matters: Init builds the grid
    // when the number is 2, which has to remain shatter.
    static constexpr EffectFunction kEffects[] = {
        &CGfxLayer::EffectPlain,     &CGfxLayer::EffectFade,  &CGfxLayer::EffectShatter,
        &CGfxLayer::EffectThrow,     &CGfxLayer::EffectPastilles, &CGfxLayer::EffectSwing,
        &CGfxLayer::EffectVibrate,   &CGfxLayer::EffectGlitch, &CGfxLayer::EffectOrbit,
    };
    if (m_effect >= 0 && m_effect < static_cast<int32_t>(std::size(kEffects))) {
        m_draw = kEffects[m_effect];
        return;
    }
    // An unknown effect draws nothing rather than calling through a missing function.
    m_draw = nullptr;
    LogPrint("Warning : %s has no Effect %d, it draws nothing", Describe().c_str(), m_effect);
}

void CGfxLayer::Init() {
    CEnvelopeLayer::Init();
    m_vertexBuffer = m_device->CreateVertexBuffer();

    if (!m_dynaEffect.empty()) {
        // Dynamic textures are shared by name. The first layer to ask for a name creates the
        // texture and records that in m_createdHere; a later one borrows what it finds.
        m_texture = m_device->FindDynamicTexture(m_dynaName.c_str());
        if (!m_texture) {
            m_createdHere = true;
            m_texture = m_device->CreateTexture();
            // Without an AlphaTexture the picture file serves as its own alpha map.
            const std::string& alphaMap = m_alphaTexture.empty() ? m_textureFile : m_alphaTexture;
            m_texture->SetAlphaMap(alphaMap.c_str(), 255);
            m_texture->Load(m_textureFile.c_str());
            m_texture->CreateDynamic(m_dynaName.c_str(), m_dynaEffect.c_str());
        }
        if (CDynamicTextureEffect* effect = m_texture->GetDynamicEffect()) {
            // The extra parameters are applied to a borrowed texture as well, so a second layer
            // using the same DynaName can change what the first one shows.
            for (const auto& [name, value] : m_extraParams) effect->SetParam(name.c_str(), value.c_str(), CreatedAt());
        }
    } else {
        m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    }

    m_quad = UnitQuad();
    ScaleQuad(m_quad, m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    // Starting from the current intensity keeps the first draw from counting as a fall, because
    // IsFalling needs the stored value to be strictly higher.
    m_previousIntensity = GetIntensity();
    if (m_effect == 2) BuildGrid();
}

void CGfxLayer::Release() {
    // A dynamic texture found under its name belongs to the layer that made it.
    bool borrowed = !m_dynaEffect.empty() && !m_createdHere;
    if (m_texture && !borrowed) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_device->DeleteVertexBuffer(m_vertexBuffer);
    m_vertexBuffer = nullptr;
    m_builtGrid.clear();
    m_builtCentres.clear();
    // EffectShatter tests this flag before it touches the buffer or the built arrays, which are
    // gone from here on.
    m_gridBuilt = false;
}

// Builds the rest pose for shatter. No vertex is shared between triangles, so each triangle can
// turn away on its own: 31 x 31 cells of 2 triangles make 1922 triangles and 5766 vertices. With a
// step of 1/15 the grid runs from -1 to about 1.07 on both axes.
void CGfxLayer::BuildGrid() {
    m_builtGrid.clear();
    m_builtGrid.reserve(kGridVertexCount);
    const float step = 1.0f / 15.0f;
    auto vertex = [](float x, float y, float u, float v, uint32_t diffuse) {
        RenderVertex out{};
        out.x = x;
        out.y = y;
        out.nz = 1.0f;
        out.diffuse = diffuse;
        out.u0 = u;
        out.v0 = v;
        return out;
    };
    float y0 = -1.0f;
    for (int row = 0; row < 31; ++row, y0 += step) {
        float x0 = -1.0f;
        for (int column = 0; column < 31; ++column, x0 += step) {
            float x1 = x0 + step, y1 = y0 + step;
            // One step of 1/15 in position is 1/31 of the texture. Column 0 runs from u = 1 to
            // 30/31 and column 30 from 1/31 to 0, so u falls as x grows, and v falls in the same
            // way as y grows.
            float u0 = 1.0f - (x0 + 1.0f) * 15.0f / 31.0f, u1 = u0 - 1.0f / 31.0f;
            float v0 = 1.0f - (y0 + 1.0f) * 15.0f / 31.0f, v1 = v0 - 1.0f / 31.0f;
            m_builtGrid.push_back(vertex(x0, y0, u0, v0, 0x00FFFFFF));
            m_builtGrid.push_back(vertex(x1, y1, u1, v1, 0x00FFFFFF));
            m_builtGrid.push_back(vertex(x0, y1, u0, v1, 0x00FFFFFF));
            m_builtGrid.push_back(vertex(x0, y0, u0, v0, 0));
            m_builtGrid.push_back(vertex(x1, y0, u1, v0, 0));
            m_builtGrid.push_back(vertex(x1, y1, u1, v1, 0));
        }
    }
    m_builtCentres.resize(kGridTriangleCount);
    // The centre of each triangle is the point it turns about in EffectShatter. The vertices of
    // triangle n are 3n, 3n + 1 and 3n + 2, and both methods rely on that layout.
    for (int n = 0; n < kGridTriangleCount; ++n) {
        const RenderVertex* t = &m_builtGrid[3 * n];
        m_builtCentres[n] = {(t[0].x + t[1].x + t[2].x) / 3.0f, (t[0].y + t[1].y + t[2].y) / 3.0f,
                             (t[0].z + t[1].z + t[2].z) / 3.0f, 0.0f};
    }

    m_vertexBuffer->Create(false, kGridVertexCount, kGridVertexCount, false);
    if (uint16_t* indices = m_vertexBuffer->LockIndices()) {
        // The indices simply count upwards because nothing is shared; the highest, 5765, fits in
        // 16 bits.
        for (int i = 0; i < kGridVertexCount; ++i) indices[i] = static_cast<uint16_t>(i);
        m_vertexBuffer->UnlockIndices();
    }
    if (auto* vertices = static_cast<RenderVertex*>(m_vertexBuffer->Lock())) {
        // The buffer receives a copy. m_builtGrid stays untouched as the rest pose from which each
        // shatter frame is worked out afresh, so rounding errors do not build up.
        std::copy(m_builtGrid.begin(), m_builtGrid.end(), vertices);
        m_vertexBuffer->Unlock();
    }
    m_gridBuilt = true;
}

void CGfxLayer::DrawLayer() {
    // A borrowed dynamic texture may have gone with the layer that made it: look it up again.
    if (!m_dynaEffect.empty() && !m_createdHere) m_texture = m_device->FindDynamicTexture(m_dynaName.c_str());
    Setup();
    // Restore has to run even when there is no effect to call, since it pops the matrices that
    // Setup pushed.
    if (m_draw) (this->*m_draw)();
    Restore();
}

void CGfxLayer::Setup() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    const float eye[4] = {0.0f, 0.0f, 7.0f, 0.0f};
    const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetCameraPosition(eye);
    device->SetCameraTarget(target);
    device->SetFov(1.4765486f);
    device->SetNearPlane(0.01f);
    device->SetFarPlane(30.0f);
    device->SetRoll(0.0f);
    // Most effects replace the camera's matrices at once with SetOrtho: build them only for those that keep them.
    if (UsesCamera()) device->ApplyCamera();
    SetStageColorTextureDiffuse(device);
    device->EnableFog(false);
    if (m_alphaType == 2) {
        device->EnableLighting(false);
        device->EnableAlphaBlend(true);
        device->EnableZBuffer(false);
        // Adding the texture's alpha to itself doubles it up to the limit: 0.3 becomes 0.6, and
        // 0.7 becomes 1. The vertex alpha is no part of this sum.
        device->SetAlphaOp(0, kAlphaOpAdd);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgTexture);
        SetBlend(device, BlendPreset::AlphaAdditive);
    } else {
        ApplyAlphaTypeStates(device, m_alphaType);
    }
    if (!m_bilinear) device->SetFiltering(0, false);
    device->SetTexture(0, m_texture);
    // The texture can be null here when the lookup in DrawLayer found nothing under the name.
    if (m_texture) m_texture->UpdateDynamic(m_frameTime);
}

// These are the effects that never call SetOrtho. A new effect that leaves it out must be listed
// here too, or it would draw with whatever matrices were set before.
bool CGfxLayer::UsesCamera() const {
    return m_draw == &CGfxLayer::EffectShatter || m_draw == &CGfxLayer::EffectSwing || m_draw == &CGfxLayer::EffectOrbit;
}

void CGfxLayer::Restore() {
    m_device->SetAlphaOp(0, kAlphaOpDisable);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
    // This mirrors the test in Setup, so filtering is switched back on only where this layer
    // switched it off.
    if (!m_bilinear) m_device->SetFiltering(0, true);
    m_device->PopMatrices();
}

void CGfxLayer::PlaceQuad(bool falling, float xScale, float yScale, float xOffset, float yOffset,
                          float endOffsetFactor) {
    m_placement.Place(m_quad, m_work, GetIntensity(), falling, xScale, yScale, xOffset, yOffset, endOffsetFactor);
}

int CGfxLayer::Flicker() {
    return FlickerAlpha(m_device, m_alphaType, GetIntensity(), m_scintille, m_intensityFactor);
}

void CGfxLayer::SetColors(int alpha) {
    // The colour is taken from m_quad, so a new alpha replaces the last one instead of building on
    // it. Call this after m_work has been filled, because filling it can overwrite the diffuse
    // colour.
    for (int n = 0; n < 4; ++n) m_work[n].diffuse = WithAlpha(m_quad[n].diffuse, alpha);
}

void CGfxLayer::DrawWork() { m_device->Draw(kTriangleStrip, m_work.data(), 4); }

void CGfxLayer::EffectPlain() {
    m_device->SetOrtho(1, 1, 1, -1);
    if (m_zRotate != 0.0f) m_device->SetWorldMatrix(RotationZ(m_zRotate * kDegreesToRadians).data());
    if (m_vibration != 0.0f) m_device->SetWorldMatrix(VibrationWorld(m_vibration).data());
    // For AlphaType 1 the brightness goes into the material and the returned alpha is 0, so this
    // must come before the draw even though the result is used later.
    int alpha = Flicker();
    PlaceQuad(IsFalling(), m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    SetColors(alpha);
    // Storing this before the PlaceQuad call would make both intensities equal, and IsFalling
    // would never be true.
    m_previousIntensity = GetIntensity();
    DrawWork();
}

// The rise fades in with the intensity. The fall does not fade the vertex alpha with it: there the
// picture leaves through its end placement while the alpha only flickers.
void CGfxLayer::EffectFade() {
    m_device->SetOrtho(1, 1, 1, -1);
    float i = GetIntensity();
    if (!IsFalling()) {
        int alpha = 0;
        if (m_alphaType == 1) {
            SetGreyMaterial(m_device, m_intensityFactor * i);
        } else {
            alpha = AlphaByte(m_intensityFactor * i * 255.0f);
        }
        PlaceQuad(false, m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
        SetColors(alpha);
    } else {
        if (m_alphaType == 1) SetGreyMaterial(m_device, m_intensityFactor * i);
        float r = static_cast<float>(CRandom::Short() % 1000) / 1000.0f;
        // With Scintille 100, a factor of 1 and r = 0.5, the alpha is 255 - 50 = 205.
        int alpha = AlphaByte((255.0f - r * m_scintille) * m_intensityFactor);
        // The exit eases in over the first tenth of the fall.
        float f = 1.0f;
        float tenth = 0.1f * m_envelope.fallingTime;
        // With a fallingTime of 2 the easing lasts 0.2. Halfway through it, f is sin(pi / 4),
        // about 0.71, and from 0.2 onwards it stays at 1.
        if (m_localTime < m_envelope.stableEnd + tenth) {
            f = std::min(1.0f, std::sin((m_localTime - m_envelope.stableEnd) / tenth * kPi * 0.5f));
        }
        PlaceQuad(true, m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset, f);
        SetColors(alpha);
    }
    m_previousIntensity = i;
    DrawWork();
}

void CGfxLayer::EffectShatter() {
    m_device->SetCullMode(kCullNone);
    float i = GetIntensity();
    if (m_alphaType == 1) SetGreyMaterial(m_device, m_intensityFactor * i);
    m_previousIntensity = i;
    if (!m_gridBuilt) return;  // Effect became 2 after Init: there is no grid to draw

    // Until stableEnd, t is negative and the buffer keeps the rest pose from BuildGrid. At t = 0
    // both the lift and the angles are 0, so the break-up starts without a jump.
    float t = m_localTime - m_envelope.stableEnd;
    if (t >= 0.0f) {
        if (auto* vertices = static_cast<RenderVertex*>(m_vertexBuffer->Lock())) {
            float lift = 0.1f * t * t;
            // Squaring makes the lift 0.01 times t to the fourth power, which starts slowly and
            // then runs away: 0.01 at t = 1, 0.16 at t = 2 and 0.81 at t = 3.
            lift *= lift;
            for (int n = 0; n < kGridTriangleCount; ++n) {
                const std::array<float, 4>& centre = m_builtCentres[n];
                // The sine of the triangle number gives each triangle a fixed turning rate between
                // -1 and 1, the same on each frame, with nothing to store.
                float angle = std::sin(3.0f * static_cast<float>(n)) * t;
                Matrix16 turn = AngleRotation(angle, angle, angle);
                for (int k = 0; k < 3; ++k) {
                    const RenderVertex& built = m_builtGrid[3 * n + k];
                    RenderVertex& out = vertices[3 * n + k];
                    out = built;
                    // The lift is added before the turn, so the rotation swings it partly into x
                    // and y. The triangles therefore scatter sideways as well as leaving the
                    // plane.
                    Vector3 p = TransformDirection(turn, {built.x - centre[0], built.y - centre[1], lift});
                    out.x = p.x + centre[0];
                    out.y = p.y + centre[1];
                    out.z = p.z + centre[2];
                }
            }
            m_vertexBuffer->Unlock();
        }
    }
    // The factor 3 sizes the grid for the perspective camera 7 units away: at scale 1, before the
    // offset, it reaches from -3 to about 3.2.
    Matrix16 world = Multiply(Scaling(3.0f * m_placement.xScale, 3.0f * m_placement.yScale, 1.0f),
                              Translation(m_placement.xOffset, m_placement.yOffset, 0.0f));
    m_device->SetWorldMatrix(world.data());
    m_vertexBuffer->DrawIndexed();
}

void CGfxLayer::EffectThrow() {
    m_device->SetOrtho(1, 1, 1, -1);
    float i = GetIntensity();
    float cx = 0.0f, cy = 0.0f;
    // The fall keeps this full alpha; only the branch before it fades with the intensity.
    int alpha = 255;
    if (!IsFalling()) {
        // The factor 1.15 brings the quad to its End offset after about 87% of the lifetime. With
        // a lifetime of 10, time 4 gives d = 0.46.
        float d = m_localTime * 1.15f / m_lifeTime;
        cx = d * (m_placement.xOffsetEnd - m_placement.xOffset);
        cy = d * (m_placement.yOffsetEnd - m_placement.yOffset);
        // Kept on each draw before the fall, so the parabola starts at the height last shown.
        m_lastHeight = cy;
        alpha = AlphaByte(i * m_intensityFactor * 255.0f);
    } else {
        // A parabola in time from the last height to the End offset, reached when the fall ends.
        float h0 = m_placement.yOffsetEnd - m_placement.yOffset;
        float l = m_lastHeight;
        float delta = h0 - l;
        float g = m_envelope.fallingTime;
        float t = m_localTime - m_envelope.stableEnd;
        // The curve is chosen to have covered 73% of the height difference at half time. With l =
        // 0, h0 = 1 and g = 1, h is 2 - 2.92 = -0.92, so cy is 1.92t - 0.92t², which gives 0.73 at
        // t = 0.5 and 1 at t = 1.
        float h = (2.0f * (h0 + l) - 4.0f * (h0 - 0.27f * delta)) / (g * g);
        cy = l + t * (delta - h * g * g) / g + h * t * t;
    }
    for (int n = 0; n < 4; ++n) {
        m_work[n] = m_quad[n];
        m_work[n].x = m_quad[n].x * m_placement.xScale + cx;
        m_work[n].y = m_quad[n].y * m_placement.yScale + cy;
    }
    SetColors(alpha);
    m_previousIntensity = i;
    DrawWork();
}

void CGfxLayer::EffectPastilles() {
    m_device->SetOrtho(1, 1, 1, -1);
    float tau = m_localTime;
    // Flicker and direction are read once, so the ten copies share one brightness and one phase.
    int alpha = Flicker();
    bool falling = IsFalling();
    for (int k = 0; k < 10; ++k) {
        float fk = static_cast<float>(k);
        // The copy number shifts the phase so that the copies spread out, and the products of
        // sines keep each shift within PastilleScaleX and PastilleScaleY. At time 0, copy 0 sits
        // in the centre and copy 1 at about -0.71 and -0.49 times those scales.
        Matrix16 world = Translation(std::cos(10.0f * fk + 2.0f * tau) * std::sin(tau + fk) * m_pastilleScaleX,
                                     std::sin(10.0f * fk + 3.0f * tau) * std::sin(tau + 2.0f * fk) * m_pastilleScaleY,
                                     0.0f);
        m_device->SetWorldMatrix(world.data());
        // The pulse is a fifth of XScale and is added to both axes. With XScale 1 and YScale 0.5
        // the width swings between 0.8 and 1.2, the height between 0.3 and 0.7.
        float m = std::sin(fk + 4.0f * tau) * 0.2f * m_placement.xScale;
        PlaceQuad(falling, m_placement.xScale + m, m_placement.yScale + m, m_placement.xOffset, m_placement.yOffset);
        SetColors(alpha);
        DrawWork();
    }
    m_previousIntensity = GetIntensity();
}

void CGfxLayer::EffectSwing() {
    float tau = m_localTime;
    float i = GetIntensity();
    // The size of this product dims the picture, more strongly for AlphaType 1. At time 1 it is
    // about 0.77, so at full intensity the material drops to about 0.23 but the alpha only to
    // about 157 of 255.
    float a = std::sin(2.0f * tau) * std::sin(tau);
    int alpha = 0;
    if (m_alphaType == 1) {
        SetGreyMaterial(m_device, m_intensityFactor * (i - i * std::fabs(a)));
    } else {
        alpha = AlphaByte((255.0f * i - i * std::fabs(128.0f * a)) * m_intensityFactor);
    }
    // The move along z shows as a change of size only in perspective, which is why this effect
    // keeps the camera.
    Matrix16 world = Multiply(RotationZ(std::sin(tau) - 2.0f * tau), Translation(0, 0, std::sin(tau)));
    m_device->SetWorldMatrix(world.data());
    PlaceQuad(IsFalling(), m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    SetColors(alpha);
    m_previousIntensity = i;
    DrawWork();
}

void CGfxLayer::EffectVibrate() {
    m_device->SetOrtho(1, 1, 1, -1);
    if (m_vibration != 0.0f) m_device->SetWorldMatrix(VibrationWorld(m_vibration).data());
    // Called only for the grey material it sets. The alpha it returns is dropped, and without
    // SetColors the vertices keep the colour that the placement gave them.
    if (m_alphaType == 1) Flicker();
    PlaceQuad(IsFalling(), m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    m_previousIntensity = GetIntensity();
    DrawWork();
}

void CGfxLayer::EffectGlitch() {
    m_device->SetOrtho(1, 1, 1, -1);
    if (m_vibration != 0.0f) m_device->SetWorldMatrix(VibrationWorld(m_vibration).data());
    if (m_alphaType == 1) Flicker();
    if (IsFalling()) {
        PlaceQuad(true, m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    } else {
        float tau = m_localTime;
        // The draw is made on each frame outside the fall, so more frames bring more glitches. A
        // new hit during a glitch starts it again at full strength.
        if (CRandom::Unit() > 0.98f) m_glitchEnd = tau + 0.1f;
        float g = std::max(0.0f, m_glitchEnd - tau);
        // At the start g is 0.1, so the quad is 50 x 0.1 + 1 = 6 times as wide and its offset is
        // cut to 0.9. At g = 0.05 the width factor is 3.5, and at 0 the quad is back to normal.
        PlaceQuad(false, m_placement.xScale * (50.0f * g + 1.0f), m_placement.yScale,
                  m_placement.xOffset * (1.0f - g), m_placement.yOffset);
    }
    m_previousIntensity = GetIntensity();
    DrawWork();
}

void CGfxLayer::EffectOrbit() {
    float tau = m_localTime;
    int alpha = Flicker();
    Matrix16 world = Multiply(
        RotationZ(tau), Translation(4.0f * std::sin(tau) * std::cos(tau + 10.0f),
                                    4.0f * std::sin(tau) * std::sin(3.0f * tau + 2.0f), 0.0f));
    m_device->SetWorldMatrix(world.data());
    bool falling = IsFalling();
    for (int k = 0; k < 6; ++k) {
        float m = std::sin(4.0f * tau + static_cast<float>(k)) * 0.2f * m_placement.xScale;
        PlaceQuad(falling, m_placement.xScale + m, m_placement.yScale + m, m_placement.xOffset, m_placement.yOffset);
        SetColors(alpha);
        // PlaceQuad refills m_work for each copy, so the depth is set after it. The six copies lie
        // from z = 0 back to -2.5, away from the eye at z = 7.
        for (RenderVertex& vertex : m_work) vertex.z = -0.5f * static_cast<float>(k);
        DrawWork();
    }
    m_previousIntensity = GetIntensity();
}
