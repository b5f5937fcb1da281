// Eclosion: a burst of textured particles hatching from a scene object, fading in and out.
#include "modifiers/eclosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "engine/effect_choice.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

namespace {

constexpr float kEmitterBound = 6.0f;
constexpr float kParticleSize = 1.5f;
constexpr float kEmitterSize = 4.0f;
constexpr int kVerticesPerQuad = 6;

// Fresh draw n of 0 .. 999 scaled to the form the emitters use.
float EmitterSine(float amplitude) { return amplitude * std::sin(kPi * (CRandom::Short() % 1000) / 1000.0f - kHalfPi); }

// Grey level of a quad: the envelope intensity times the particle's own fade, kept within a byte.
uint32_t GreyColor(float level) {
    // The clamp takes in eased intensities that dip below 0 or pass 1. The product copies the byte
    // into all three colour channels: level 0.5 gives 127, or 0xFF7F7F7F with the opaque alpha.
    int grey = static_cast<int>(std::clamp(level, 0.0f, 1.0f) * 255.0f);
    return 0xFF000000u | static_cast<uint32_t>(grey * 0x010101);
}

}  // namespace

CEclosion::CEclosion(CRenderDevice* device, CScene* scene) : CEnvelopeModifier(device, scene) {
    BindString("ObjetName", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    BindInt("AlphaType", &m_alphaType);
    BindFloat("AmplitudeX", &m_amplitudeX);
    BindFloat("AmplitudeY", &m_amplitudeY);
    BindFloat("AmplitudeZ", &m_amplitudeZ);
    BindFloat("MaxIntensity", &m_maxIntensity);
    BindFloat("SensX", &m_sensX);
    BindFloat("SensY", &m_sensY);
    BindFloat("SensZ", &m_sensZ);
    BindFloat("Velocity", &m_velocity);
}

// Effect 0 draws the particles, 1 the emitters; another value keeps the drawing in force.
bool CEclosion::SelectEffect() {
    static constexpr DrawFunction kDraws[] = {&CEclosion::DrawParticles, &CEclosion::DrawEmitters};
    // A refused value is overwritten with the effect still drawn, so GetEffect() agrees with
    // m_draw.
    if (!SelectEffectOrKeep(*this, m_effect, kDraws, &m_drawnEffect, &m_draw)) m_effect = m_drawnEffect;
    return true;
}

void CEclosion::Init() {
    CEnvelopeModifier::Init();
    C3DObjectAnim* object = m_scene ? m_scene->FindObject(m_objectName) : nullptr;
    if (object) {
        // Sampled once, at frame 0: the burst stays there even if the object is animated.
        m_origin = object->GetPosition(0.0f);
    } else {
        // A missing object is only logged, and the burst then hatches from a default position.
        LogPrint("Could not find %s", m_objectName.c_str());
        m_origin = Vector3();
    }
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    for (Emitter& emitter : m_emitters) {
        // The sine runs from -1 at draw 0 through 0 at draw 500 to almost 1 at draw 999, so x and
        // y start within 5 of the origin and z within 3, inside kEmitterBound.
        emitter.position.x = EmitterSine(5.0f);
        emitter.position.y = EmitterSine(5.0f);
        emitter.position.z = EmitterSine(3.0f);
        // Sideways drift from -1 to just under 1.
        emitter.value = ((CRandom::Short() % 1000) / 1000.0f - 0.5f) * 2.0f;
        // From 0.002 to just under 0.007 per drawn frame.
        emitter.speed = (0.5f * (CRandom::Short() % 1000) / 1000.0f + 0.2f) * 0.01f;
    }
    m_gravity = -30.0f;
    // The floor lies at launch height, so a particle lands when it falls back below its starting
    // point.
    m_floor = m_origin.y;
    m_particles.assign(kParticleCount, Bounce{});
    for (Bounce& particle : m_particles) {
        Launch(particle, m_origin);
        // All particles leave together at local time 0.
        particle.birth = particle.lifeStart = 0.0f;
        // A draw of 0 gives 3 and a draw of 1 gives 1.5. Later launches keep this lifetime, since
        // Launch does not touch it.
        particle.lifetime = 3.0f * (1.0f - CRandom::Unit() / 2.0f);
    }
    m_batch.clear();
    m_batch.reserve(static_cast<size_t>(std::max(kParticleCount, kEmitterCount)) * kVerticesPerQuad);
}

// Throws the particle upwards within 45 degrees of the vertical before the amplitudes and velocity
// scale it. The clocks birth and lifeStart are left to the caller, which must set them or the
// flight starts at the wrong age.
void CEclosion::Launch(Bounce& particle, const Vector3& origin) {
    float azimuth = kTwoPi * CRandom::Unit();
    float polar = kPi / 4.0f * CRandom::Unit();
    particle.origin = origin;
    particle.startVelocity = {std::sin(polar) * std::cos(azimuth) * m_amplitudeX,
                              std::cos(polar) * CRandom::Unit() * m_velocity,
                              std::sin(polar) * std::sin(azimuth) * m_amplitudeZ};
    particle.position = origin;
    particle.velocity = particle.startVelocity;
    particle.bounced = false;
    particle.alpha = 1.0f;
}

void CEclosion::DrawRising() {
    float rise = m_envelope.risingTime;
    // A zero rising time skips the division and gives full intensity. Halfway through the phase
    // the curve gives 0.3 - 0.1 = 0.2.
    m_envelope.intensity = rise > 0.0f ? RisingIntensity(m_localTime / rise) : 1.0f;
    (this->*m_draw)();
}

// Writes no intensity of its own, so the drawing uses what the envelope holds.
void CEclosion::DrawStable() { (this->*m_draw)(); }

void CEclosion::DrawFalling() {
    float fall = m_envelope.fallingTime;
    // The phase's own x counts from the end of the stable phase. A zero falling time gives 0
    // instead of dividing by it.
    m_envelope.intensity = fall > 0.0f ? FallingIntensity((m_localTime - m_envelope.stableEnd) / fall) : 0.0f;
    (this->*m_draw)();
}

// Size is applied while the quad is still centred on zero, before FaceCamera turns and places it.
// The batch therefore holds world positions, which is why FlushBatch can draw it under one
// identity matrix.
void CEclosion::AddQuad(const Matrix16& facing, const Vector3& position, float size, uint32_t color) {
    Quad quad = UnitQuad();
    for (RenderVertex& vertex : quad) {
        vertex.x *= size;
        vertex.y *= size;
        vertex.diffuse = color;
    }
    FaceCamera(quad, facing, position);
    // The strip's corners 0 1 2 and 2 1 3 as a list.
    for (int corner : {0, 1, 2, 2, 1, 3}) m_batch.push_back(quad[static_cast<size_t>(corner)]);
}

void CEclosion::FlushBatch() {
    CRenderDevice* device = m_device;
    if (!m_batch.empty()) {
        device->EnableLighting(false);
        device->EnableAlphaBlend(true);
        SetBlend(device, BlendPreset::Additive);
        // Without depth writes, overlapping quads do not cut each other out, and additive blending
        // needs no sorting.
        device->EnableZWrite(false);
        SetStageColorTextureDiffuse(device);
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgDiffuse);
        device->SetWorldMatrix(Identity().data());
        device->SetTexture(0, m_texture);
        device->Draw(kTriangleList, m_batch.data(), static_cast<int>(m_batch.size()));
        device->SetAlphaOp(0, kAlphaOpDisable);
        device->EnableAlphaBlend(false);
        device->EnableZWrite(true);
    }
    // Keeps the reserved capacity for the next frame; without it the old quads would be drawn
    // again.
    m_batch.clear();
}

// Computes each flight in closed form from the time since birth, so the arc does not depend on the
// frame rate. Two clocks matter: a bounce resets birth, which starts a new arc, but leaves
// lifeStart alone, so the fade runs on across bounces.
void CEclosion::DrawParticles() {
    const float tau = m_localTime;
    const float intensity = GetIntensity();
    const Matrix16 facing = CameraFacing(m_device);
    for (Bounce& particle : m_particles) {
        float t = tau - particle.birth;
        // Gravity is a fifth stronger after the first bounce, -36 instead of -30, which shortens
        // the later hops.
        float g = particle.bounced ? m_gravity * 1.2f : m_gravity;
        particle.alpha = particle.lifetime > 0.0f ? std::max(0.0f, 1.0f - (tau - particle.lifeStart) / particle.lifetime) : 0.0f;
        particle.position = particle.origin + particle.startVelocity * t;
        particle.position.y += t * t * g / 2.0f;
        particle.velocity.y = particle.startVelocity.y + g * t;
        if (particle.alpha > 0.0f) AddQuad(facing, particle.position, kParticleSize, GreyColor(intensity * particle.alpha));
        // With a local time earlier than birth the formula can also put the particle under the
        // floor; the test on t keeps that from counting as a landing.
        if (particle.position.y < m_floor && t > 0.0f) {
            // Relaunching needs both a bounce and a finished fade. A particle that fades out
            // before its first landing bounces once with no upward speed, since alpha is 0, and is
            // relaunched when it next drops below the floor.
            if (particle.bounced && particle.alpha <= 0.0f) {
                Launch(particle, m_origin);
                particle.birth = particle.lifeStart = tau;
            } else {
                float azimuth = kTwoPi * CRandom::Unit();
                float polar = kPi / 4.0f * CRandom::Unit();
                // Hops get lower with age: 0.9 at the first landing, 0.8 afterwards, and the
                // upward speed is also scaled by the remaining alpha.
                float factor = (particle.bounced ? 0.8f : 0.9f) * std::cos(polar);
                particle.bounced = true;
                particle.origin = {particle.position.x, m_floor, particle.position.z};
                particle.startVelocity = {std::sin(polar) * std::cos(azimuth) * m_amplitudeX,
                                          factor * CRandom::Unit() * particle.alpha * m_velocity,
                                          std::sin(polar) * std::sin(azimuth) * m_amplitudeZ};
                particle.position = particle.origin;
                particle.velocity = particle.startVelocity;
                particle.birth = tau;
            }
        }
    }
    FlushBatch();
}

void CEclosion::DrawEmitters() {
    const float intensity = GetIntensity();
    const Matrix16 facing = CameraFacing(m_device);
    const Vector3 drift(m_sensX, m_sensY, m_sensZ);
    for (Emitter& emitter : m_emitters) {
        // The step is per call, not per elapsed time. With the default drift (0, 1, 0), speed
        // 0.005 and value 0.5, it is (0.0025, 0.005, -0.0025).
        emitter.position += drift * emitter.speed + Vector3(emitter.value, 0.0f, -emitter.value) * emitter.speed;
        // Positions are relative to m_origin; a coordinate past one face of the box re-enters at
        // the opposite face.
        for (float* coordinate : {&emitter.position.x, &emitter.position.y, &emitter.position.z}) {
            if (*coordinate > kEmitterBound) *coordinate = -kEmitterBound;
            else if (*coordinate < -kEmitterBound) *coordinate = kEmitterBound;
        }
        AddQuad(facing, m_origin + emitter.position, kEmitterSize, GreyColor(intensity));
    }
    FlushBatch();
}

void CEclosion::Release() {
    // The null test and the reset below make a second call harmless to the texture.
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}
