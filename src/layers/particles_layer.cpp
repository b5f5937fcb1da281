// The particle layer ("ParticlesLayer"): textured sprites in six emission patterns, from streams to bouncing sparks.
#include "layers/particles_layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "render/texture.h"

namespace {

// A random heading and a random elevation up to 45 degrees: (sin e cos h, cos e, sin e sin h).
Vector3 RandomHeading() {
    // The vector has unit length, and since the elevation stops at 45 degrees its y stays at about
    // 0.707 or more. That is why sparks leave mainly along y, with x and z only spreading them.
    const float heading = 2.0f * kPi * CRandom::Unit();
    const float elevation = CRandom::Unit() * kPi / 4.0f;
    return {std::sin(elevation) * std::cos(heading), std::cos(elevation), std::sin(elevation) * std::sin(heading)};
}

// Float to integer without undefined behaviour for values a script can push out of range.
int64_t WholeLevel(float level) {
    // NaN compares false against both bounds, so the clamp alone would let it through to the
    // integer cast.
    if (!std::isfinite(level)) return 0;
    // The bounds lie beyond the 32-bit range but well inside int64_t, so the cast is defined and
    // AgeColor then keeps the low 32 bits.
    return static_cast<int64_t>(std::clamp(level, -4.0e9f, 4.0e9f));
}

}  // namespace

CParticlesLayer::CParticlesLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    // The drawing is held as a method pointer, so a change of the number has to go through
    // SelectEffect to reach the screen.
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    BindInt("AlphaType", &m_alphaType);
    BindInt("NBParticle", &m_nbParticle);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("AmplitudeX", &m_amplitude[0]);
    BindFloat("AmplitudeY", &m_amplitude[1]);
    BindFloat("AmplitudeZ", &m_amplitude[2]);
    BindFloat("MaxIntensity", &m_maxIntensity);
    BindFloat("SensX", &m_sens[0]);
    BindFloat("SensY", &m_sens[1]);
    BindFloat("SensZ", &m_sens[2]);
    BindFloat("LifeTimeParticules", &m_lifeTimeParticules);
    BindFloat("Gravity", &m_gravity);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("Velocity", &m_velocity);
    BindFloat("Radius", &m_radius);
    BindVector("SourceParticle", m_source);
    // Gives m_draw a value for the default Effect 0, even if no parameter is ever set.
    SelectEffect();
}

// Turns the effect number into the method that DrawParticles calls each frame. A number without a
// drawing leaves a null pointer, which DrawParticles tests before calling.
void CParticlesLayer::SelectEffect() {
    // 3, 5 and 6 are one drawing: bouncing sparks.
    static constexpr EffectFunction kEffects[] = {&CParticlesLayer::EffectStream,   &CParticlesLayer::EffectRing,
                                                  &CParticlesLayer::EffectBox,      &CParticlesLayer::EffectSparks,
                                                  &CParticlesLayer::EffectFountain, &CParticlesLayer::EffectSparks,
                                                  &CParticlesLayer::EffectSparks};
    // The lower bound matters as much as the upper: the table has seven entries, so 0 to 6 select
    // one, while -1 or 7 falls through to the warning.
    if (m_effect >= 0 && m_effect < static_cast<int32_t>(std::size(kEffects))) {
        m_draw = kEffects[m_effect];
        return;
    }
    m_draw = nullptr;
    LogPrint("Warning : %s has no Effect %d, it draws nothing", Describe().c_str(), m_effect);
}

// Builds the texture, the template quad and the particles. Launch reads the bound parameters, so
// these must hold their values by now; later flights read them again at each rebirth.
void CParticlesLayer::Init() {
    CEnvelopeLayer::Init();
    const int count = BoundedCount("NBParticle", m_nbParticle);
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    // DrawSprite multiplies the corners by XScale and YScale once more, together with the
    // particle's own size.
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
    m_particles.assign(static_cast<size_t>(count), Particle{});
    for (Particle& particle : m_particles) {
        // Launch leaves spin and size alone, so these draws last through every rebirth of a
        // particle, except in the stream, which draws both anew, and the box, which draws the size
        // each frame.
        particle.spin = CRandom::Unit() - 0.5f;
        particle.size = 1.0f + CRandom::Unit();
        // Staggered births: the stream is already running when the layer shows.
        Launch(particle, 0.0f);
        // The fountain is a burst: all its particles share one birth, and only their differing
        // lives spread out the later launches.
        if (m_effect == 4) {
            particle.birth = particle.launch = GetStartTime();
        } else {
            // The birth falls between -1 and the particle's life. With a life of 0.8 and draws of
            // 0.5 and 0.25 it is 0.4 - 0.25 = 0.15; a negative birth means the particle is already
            // in flight at time 0.
            const float stagger = CRandom::Unit() * particle.life;
            particle.birth = particle.launch = stagger - CRandom::Unit();
        }
    }
}

void CParticlesLayer::Release() {
    // Clearing the pointer afterwards makes a second Release skip the texture.
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_particles.clear();
}

// The start of a flight as the effect emits it.
void CParticlesLayer::Launch(Particle& particle, float birth) {
    const Vector3 source = Vector3::FromArray(m_source);
    const Vector3 sens = Vector3::FromArray(m_sens);
    // Lives run from half of LifeTimeParticules up to the whole, so a value of 4 gives 2 to 4 and
    // the particles do not die in step.
    const float varied = m_lifeTimeParticules * (1.0f - CRandom::Unit() / 2.0f);
    particle.life = varied;
    particle.birth = particle.launch = birth;
    particle.bounces = 0;
    // Each case fills only what its drawing reads. The ring uses just the z of the velocity, and
    // the fountain reads no velocity at all, so its case sets none.
    switch (m_effect) {
        case 1: {
            const float angle = 2.0f * kPi * CRandom::Unit();
            // A point on a circle around the source in the x-y plane. EffectRing multiplies these
            // coordinates by the age, so the angle drawn here also sets the direction of flight.
            particle.start = source + Vector3(std::cos(angle), std::sin(angle), 0.0f) * m_radius;
            particle.velocity = {(CRandom::Unit() - 0.5f) * m_amplitude[0], (CRandom::Unit() - 0.5f) * m_amplitude[1],
                                 CRandom::Unit() * m_sens[2]};
            break;
        }
        case 2:
            particle.start = source + Vector3((CRandom::Unit() - 0.5f) * m_amplitude[0], (CRandom::Unit() - 0.5f) * m_amplitude[1],
                                              (CRandom::Unit() - 0.5f) * m_amplitude[2]);
            particle.velocity = sens;
            // Replaces the varied life set above: box particles live the full time, and only their
            // staggered births keep them apart.
            particle.life = m_lifeTimeParticules;
            break;
        case 4:
            // A cube reaching 0.05 to each side of the source. The offset is tiny but decides the
            // flight, because EffectFountain scales the start coordinates with the age.
            particle.start = source + Vector3((CRandom::Unit() - 0.5f) * 0.1f, (CRandom::Unit() - 0.5f) * 0.1f,
                                              (CRandom::Unit() - 0.5f) * 0.1f);
            break;
        case 3:
        case 5:
        case 6: {
            const Vector3 heading = RandomHeading();
            particle.start = source;
            // The upward speed comes from Velocity and a second random draw; SensY has no part in
            // it, while x and z add their Sens to the random heading.
            particle.velocity = {heading.x * m_amplitude[0] + m_sens[0], heading.y * CRandom::Unit() * m_velocity,
                                 heading.z * m_amplitude[2] + m_sens[2]};
            break;
        }
        default:
            particle.start = source;
            particle.velocity = sens;
            break;
    }
}

float CParticlesLayer::Brightness(const Particle& particle, float age) const {
    // The first test keeps a life of zero from dividing below. The second returns 0 under the same
    // condition on which the drawings start a new flight, so a particle is dark when it jumps
    // back.
    if (particle.life <= 0.0f || age >= particle.life) return 0.0f;
    // Falls in a straight line from 1 at birth to 0 at the end of life: life 2 and age 0.5 give
    // 0.75. A birth still ahead makes the age negative and the result greater than 1.
    return (particle.life - age) / particle.life;
}

uint32_t CParticlesLayer::AgeColor(float level) {
    // With AlphaType 1 the level travels through the device's material and the vertices stay
    // white. The call therefore changes device state and has to come just before the sprite it
    // belongs to.
    if (m_alphaType == 1) {
        SetGreyMaterial(m_device, level / 255.0f);
        return 0xFFFFFFFF;
    }
    // The level is written into all four bytes as one integer: past 255 the bytes overlap.
    const uint32_t g = static_cast<uint32_t>(WholeLevel(level));
    // A level of 127 gives 0x7F7F7F7F. A level of 256 gives 0x01010100, as its single bit lands in
    // the neighbouring bytes and the last shift drops out of the 32 bits.
    return g | (g << 8) | (g << 16) | (g << 24);
}

// Keeps the colour white and carries the level in the alpha byte alone, where AgeColor dims all
// four bytes. For AlphaType 1 the level reaches the material undivided, whereas AgeColor divides
// it by 255 first.
uint32_t CParticlesLayer::FadeColor(float level) {
    if (m_alphaType == 1) {
        SetGreyMaterial(m_device, level);
        return 0xFFFFFFFF;
    }
    return WithAlpha(0xFFFFFFFF, AlphaByte(level));
}

void CParticlesLayer::DrawSprite(const Vector3& position, float turn, float size, uint32_t color) {
    // Works on a copy, as m_quad is the template for every sprite of every frame.
    Quad sprite = m_quad;
    const Matrix16 spin = RotationZ(turn);
    for (RenderVertex& vertex : sprite) {
        // The turn is applied in the quad's own plane, before FaceCamera orients and places it;
        // afterwards the same rotation would swing the sprite about the world's z axis.
        const Vector3 corner = TransformDirection(spin, Vector3(vertex.x * m_xScale * size, vertex.y * m_yScale * size, 0.0f));
        vertex.x = corner.x;
        vertex.y = corner.y;
        vertex.z = corner.z;
        vertex.diffuse = color;
    }
    FaceCamera(sprite, m_facing, position);
    m_device->Draw(kTriangleStrip, sprite.data(), 4);
}

// The position is computed afresh from birth and age rather than stepped, so the path does not
// depend on the frame rate.
void CParticlesLayer::EffectStream(float tau, float intensity) {
    const Vector3 sens = Vector3::FromArray(m_sens);
    for (size_t k = 0; k < m_particles.size(); ++k) {
        Particle& particle = m_particles[k];
        const float age = tau - particle.birth;
        const float f = Brightness(particle, age);
        const float kf = static_cast<float>(k);
        // The index shifts the phase, by 0.15 or 0.2 per particle, so neighbours sway one after
        // another instead of together. The sway follows the layer's time, not the particle's age.
        const Vector3 wobble(m_amplitude[0] * std::cos(2.0f * tau + 0.15f * kf), m_amplitude[1] * std::sin(2.2f * tau + 0.2f * kf),
                             m_amplitude[2] * std::cos(2.2f * tau + 0.2f * kf));
        // The drift is four times Sens per unit of age, and the sway widens on the way: at age 2
        // the particle is 8 Sens from its start and sways twice as far.
        const Vector3 position = particle.start + sens * (4.0f * age) + wobble * (1.0f + age / 2.0f);
        DrawSprite(position, particle.spin * tau * 10.0f, particle.size, AgeColor(f * m_maxIntensity * intensity * 255.0f));
        if (age >= particle.life) {
            const Vector3 source = Vector3::FromArray(m_source);
            // Reborn without Launch, since the stream then spreads over x and z around the source:
            // AmplitudeX sets the width and AmplitudeY the depth. Only the first flight starts at
            // the source itself.
            particle.start = source + Vector3((CRandom::Unit() - 0.5f) * m_amplitude[0], 0.0f, (CRandom::Unit() - 0.5f) * m_amplitude[1]);
            particle.velocity = sens;
            particle.size = 1.0f + CRandom::Unit();
            particle.life = m_lifeTimeParticules * (1.0f - CRandom::Unit() / 2.0f);
            particle.birth = tau;
            particle.spin = CRandom::Unit() - 0.5f;
        }
    }
}

void CParticlesLayer::EffectRing(float tau, float intensity) {
    for (Particle& particle : m_particles) {
        const float age = tau - particle.birth;
        const float f = Brightness(particle, age);
        const Vector3& s = particle.start;
        // The x and y grow in proportion to the start point, measured from the origin rather than
        // the source. With an amplitude of 1 they have doubled at age 0.25; z moves at the
        // particle's own speed.
        const Vector3 position(s.x + 4.0f * age * s.x * m_amplitude[0], s.y + 4.0f * age * s.y * m_amplitude[1],
                               s.z + 4.0f * age * particle.velocity.z);
        DrawSprite(position, particle.spin * tau, particle.size, AgeColor(f * m_maxIntensity * intensity * 255.0f));
        if (age >= particle.life) Launch(particle, tau);
    }
}

void CParticlesLayer::EffectBox(float tau, float intensity) {
    for (Particle& particle : m_particles) {
        const float age = tau - particle.birth;
        const float f = Brightness(particle, age);
        // A new offset of up to 0.15 per axis and a new size every frame make the sprites shimmer
        // in place. The start is not changed, so the jitter does not add up.
        const Vector3 twinkle((CRandom::Unit() - 0.5f) * 0.3f, (CRandom::Unit() - 0.5f) * 0.3f, (CRandom::Unit() - 0.5f) * 0.3f);
        particle.size = 1.0f + CRandom::Unit();
        DrawSprite(particle.start + twinkle, particle.spin * tau * 10.0f, particle.size,
                   AgeColor(f * m_maxIntensity * intensity * 255.0f));
        if (age >= particle.life) Launch(particle, tau);
    }
}

void CParticlesLayer::EffectFountain(float tau, float intensity) {
    (void)intensity;  // the fountain's brightness is its own
    for (Particle& particle : m_particles) {
        const float age = tau - particle.birth;
        const float f = Brightness(particle, age);
        // Dead particles are not drawn, but they still reach the relaunch below the block.
        if (f > 0.0f) {
            const Vector3& s = particle.start;
            // Equals (4 * age - 1) * s.y, which is zero at age 0.25 and grows in size to both
            // sides. Its square is the fall in the next lines, so the drop gets steeper after that
            // age.
            const float rise = 4.0f * age * s.y - s.y;
            const Vector3 position(4.0f * age * m_amplitude[0] * s.x,
                                   4.0f * age * m_amplitude[1] * s.y - m_amplitude[1] * rise * rise * m_gravity,
                                   4.0f * age * m_amplitude[2] * s.z);
            // With AlphaType 1 the sprites hold their full level until they die; otherwise they
            // fade with age.
            const uint32_t color = m_alphaType == 1 ? FadeColor(m_maxIntensity) : FadeColor(f * m_maxIntensity);
            DrawSprite(position, particle.spin * tau * 10.0f, particle.size, color);
        }
        if (age >= particle.life) Launch(particle, tau);
    }
}

// Flies each spark on a parabola from its last bounce. Two clocks are at work: birth restarts at
// each bounce and drives the motion, launch stays with the departure from the source and drives
// the fading.
void CParticlesLayer::EffectSparks(float tau, float intensity) {
    (void)intensity;  // the sparks fade with their own brightness
    for (Particle& particle : m_particles) {
        const float age = tau - particle.birth;
        // After its first bounce a spark falls under a fifth more gravity, which shortens the
        // later hops.
        const float gravity = particle.bounces > 0 ? 1.2f * m_gravity : m_gravity;
        Vector3 position = particle.start + particle.velocity * age;
        // Gravity is added to y, so a negative value is what pulls sparks down: -10 at age 1 takes
        // off 5.
        position.y += gravity / 2.0f * age * age;
        // Measured from launch, so bouncing does not make a spark bright again. With a life of 2,
        // a launch at 3 and a time of 4 it is at 0.5 however often it has bounced.
        const float brightness =
            particle.life > 0.0f ? std::max(0.0f, 1.0f - (tau - particle.launch) / particle.life) : 0.0f;
        DrawSprite(position, particle.spin * tau * 10.0f, particle.size, FadeColor(brightness * m_maxIntensity));
        // Radius serves as the height of the floor here. A spark above it flies on, even when it
        // has gone dark.
        if (position.y >= m_radius) continue;
        // Only a spark that has bounced returns to the source. One that lands dark on its first
        // fall bounces once with no upward speed and is relaunched when next found below the
        // floor.
        if (particle.bounces > 0 && brightness <= 0.0f) {
            Launch(particle, tau);
            continue;
        }
        // Bounce from where it is, a little weaker each time.
        const Vector3 heading = RandomHeading();
        const float keep = particle.bounces == 0 ? 0.9f : 0.8f;
        particle.start = position;
        // The brightness is a factor of the upward speed, so the hops flatten as the spark fades
        // and end at zero together with it.
        particle.velocity = {heading.x * m_amplitude[0], heading.y * keep * CRandom::Unit() * brightness * m_velocity,
                             heading.z * m_amplitude[2]};
        particle.birth = tau;
        ++particle.bounces;
    }
}

void CParticlesLayer::DrawParticles() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    ApplyLayerCamera(device, 0.0f, 0.0f, 2.0f, 1.4765486f, 0.01f, 30.0f);
    device->SetWorldMatrix(Identity().data());
    SetStageColorTextureDiffuse(device);
    device->EnableFog(false);
    ApplyAlphaTypeStates(device, m_alphaType);
    device->SetTexture(0, m_texture);
    // Must follow ApplyLayerCamera, as it reads the facing from the device for the camera now in
    // use; DrawSprite uses the result for every sprite of the frame.
    m_facing = CameraFacing(device);
    if (m_draw) (this->*m_draw)(m_localTime, GetIntensity());
    StandardRestore(device);
}
